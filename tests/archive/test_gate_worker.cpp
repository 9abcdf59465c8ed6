// The archive plugin's workers against an archive in memory: what becomes of
// each segmentation through arrivals in any order, a full queue, stops,
// crashes and restarts, with one worker and with several.
#include "archive_plugin/gate_worker.h"
#include "archive_plugin/own_objects.h"
#include "gate/inputs/json_value.h"
#include "memory_archive.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

namespace archive_test {
namespace {

constexpr auto kPatience = std::chrono::seconds(10);

// An Orthanc's life: the workers started, and the look over the archive
// Orthanc's start event asks for; stopped, as by Orthanc's stop event, at the end.
struct Life {
    Life(MemoryArchive& archive, const CountingEngine& engine, size_t capacity = 64, unsigned workers = 1)
        : worker(archive, engine, status, capacity, workers) {
        archive.onStored = [this](const std::string& id) { worker.stored(id); };
        worker.start();
    }
    ~Life() { worker.stop(); }

    long count(const char* key) const {
        const orbelin_gate::JsonValue s = orbelin_gate::parseJson(status.json(0, 0, 0));
        return std::stol(s.member(key)->text);
    }
    bool lookedOver() const {
        return orbelin_gate::parseJson(status.json(0, 0, 0)).member("archive_looked_over")->type !=
               orbelin_gate::JsonValue::Type::Null;
    }
    void waitFor(const std::function<bool()>& done, const char* what) const {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (!(done() && worker.queueLength() == 0)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << what << "; status " << status.json(0, 0, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    ArchiveStatus status;
    GateWorker worker;
};

std::string reportOf(const std::string& segmentationUid) {
    return ownUidsFor(segmentationUid).report.instance;
}

std::string presentationOf(const std::string& segmentationUid) {
    return ownUidsFor(segmentationUid).presentationState.instance;
}

TEST(ArchiveWorker, ASegmentationGivesOneReportAndItsOwnObjectsAreSkipped) {
    MemoryArchive archive;
    CountingEngine engine;
    Life life(archive, engine);
    archive.addImage("1.1");
    const std::string seg = archive.addSegmentation("1.2", "1.1");
    life.waitFor([&] { return life.count("processed") == 1 && life.count("skipped") == 2; }, "processed");
    EXPECT_EQ(engine.runsOf(seg), 1);
    EXPECT_EQ(archive.countOf(reportOf("1.2")), 1);
    EXPECT_EQ(archive.countOf(presentationOf("1.2")), 1);
    EXPECT_EQ(archive.state(seg)->rfind("processed [", 0), 0u) << *archive.state(seg);
}

TEST(ArchiveWorker, AStrangersSegmentationIsDoneWhateverItsMakerSays) {
    // Only our own identifiers mark our objects: a segmentation claiming our
    // equipment is a stranger's all the same.
    MemoryArchive archive;
    CountingEngine engine;
    Life life(archive, engine);
    archive.addImage("1.1");
    const std::string seg = archive.addSegmentation("1.2.826.0.1.3680043.8.498.1", "1.1");
    life.waitFor([&] { return life.count("processed") == 1; }, "processed");
    EXPECT_EQ(engine.runsOf(seg), 1);
}

TEST(ArchiveWorker, ASegmentationWaitsForItsImageAcrossARestart) {
    MemoryArchive archive;
    CountingEngine engine;
    std::string seg;
    {
        Life life(archive, engine);
        seg = archive.addSegmentation("2.2", "2.1");
        life.waitFor([&] { return life.count("waiting") == 1; }, "waiting");
    }
    EXPECT_FALSE(archive.state(seg));
    Life life(archive, engine);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver() && life.count("waiting") == 1; }, "waiting again");
    archive.addImage("2.1");
    life.waitFor([&] { return life.count("processed") == 1; }, "processed once its image came");
    EXPECT_EQ(life.count("waiting"), 0);
    EXPECT_EQ(engine.runsOf(seg), 1);
}

TEST(ArchiveWorker, WhatAFullQueueDroppedIsDoneAtTheNextStart) {
    MemoryArchive archive;
    CountingEngine engine;
    archive.addImage("3.0");
    std::vector<std::string> segs;
    {
        Life life(archive, engine, 1);
        engine.hold();
        segs.push_back(archive.addSegmentation("3.1", "3.0"));
        life.waitFor([&] { return engine.waiting(); }, "the first in hand");
        segs.push_back(archive.addSegmentation("3.2", "3.0"));  // queued
        segs.push_back(archive.addSegmentation("3.3", "3.0"));  // dropped
        EXPECT_EQ(life.count("dropped"), 1);
        engine.letGo();
        life.waitFor([&] { return life.count("processed") == 2; }, "two processed");
    }
    EXPECT_FALSE(archive.state(segs[2]));
    Life life(archive, engine, 1);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver(); }, "looked over");
    EXPECT_EQ(life.count("processed"), 1);
    for (const std::string& seg : segs) EXPECT_EQ(engine.runsOf(seg), 1) << seg;
}

TEST(ArchiveWorker, AStopFinishesTheSegmentationInHandAndLeavesTheQueuedForTheNextStart) {
    MemoryArchive archive;
    CountingEngine engine;
    archive.addImage("4.0");
    std::string inHand, queued;
    {
        Life life(archive, engine);
        engine.hold();
        inHand = archive.addSegmentation("4.1", "4.0");
        life.waitFor([&] { return engine.waiting(); }, "in hand");
        queued = archive.addSegmentation("4.2", "4.0");
        std::thread stopping([&] { life.worker.stop(); });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        engine.letGo();
        stopping.join();
    }
    EXPECT_EQ(archive.state(inHand)->rfind("processed", 0), 0u);
    EXPECT_FALSE(archive.state(queued));
    Life life(archive, engine);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver(); }, "looked over");
    EXPECT_EQ(engine.runsOf(inHand), 1);
    EXPECT_EQ(engine.runsOf(queued), 1);
}

// A "processing" state found at a start: the segmentation was cut off by a
// crash or a kill. Done again only when nothing of it was stored, and once.
struct CutOff {
    const char* name;
    const char* state;
    bool reportStored, presentationStored;
    int runs;
    const char* after;  // how the state begins afterwards
};

void PrintTo(const CutOff& c, std::ostream* os) {
    *os << c.name;
}

class ArchiveWorkerCutOff : public testing::TestWithParam<CutOff> {};

TEST_P(ArchiveWorkerCutOff, AtTheNextStart) {
    const CutOff& c = GetParam();
    MemoryArchive archive;
    CountingEngine engine;
    archive.addImage("5.0");
    const std::string seg = archive.addSegmentation("5.1", "5.0");
    archive.putState(seg, c.state);
    if (c.reportStored) archive.addObject(reportOf("5.1"));
    if (c.presentationStored) archive.addObject(presentationOf("5.1"));
    Life life(archive, engine);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver(); }, "looked over");
    EXPECT_EQ(engine.runsOf(seg), c.runs);
    EXPECT_EQ(archive.state(seg)->rfind(c.after, 0), 0u) << *archive.state(seg);
    EXPECT_EQ(archive.countOf(reportOf("5.1")), c.runs || c.reportStored ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(States, ArchiveWorkerCutOff, testing::Values(
    CutOff{"NothingStored", "processing", false, false, 1, "processed ["},
    CutOff{"ItsReportStored", "processing", true, false, 0, "failed: its processing was cut off"},
    CutOff{"BothStored", "processing", true, true, 0, "processed [\"instance-"},
    CutOff{"ASecondTime", "processing, attempt 2", false, false, 0, "failed: its processing was cut off 2 times"},
    CutOff{"AnAttemptNotOurs", "processing, attempt x", false, false, 0, "failed: its processing was cut off"},
    CutOff{"Processed", "processed []", false, false, 0, "processed []"},
    CutOff{"Failed", "failed: before", false, false, 0, "failed: before"}),
    [](const testing::TestParamInfo<CutOff>& info) { return std::string(info.param.name); });

TEST(ArchiveWorker, ASegmentationTheToolRefusesIsFailedAndNotTriedAgain) {
    MemoryArchive archive;
    CountingEngine engine;
    archive.addImage("6.0");
    std::string seg;
    {
        Life life(archive, engine);
        seg = archive.addSegmentation("6.1", "6.0", CountingEngine::kBadBytes);
        life.waitFor([&] { return life.count("failed") == 1; }, "failed");
    }
    EXPECT_EQ(archive.state(seg)->rfind("failed: the segmentation gives no frames", 0), 0u);
    Life life(archive, engine);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver(); }, "looked over");
    EXPECT_EQ(engine.runsOf(seg), 1);
    EXPECT_EQ(archive.countOf(reportOf("6.1")), 0);
}

TEST(ArchiveWorker, RedoneASegmentationsObjectsReplaceWhatItStored) {
    MemoryArchive archive;
    CountingEngine engine;
    Life life(archive, engine);
    archive.addImage("7.0");
    const std::string seg = archive.addSegmentation("7.1", "7.0");
    life.waitFor([&] { return life.count("processed") == 1; }, "processed");
    const size_t instances = archive.instances();
    const std::optional<std::string> state = life.worker.redo(seg);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->rfind("processed [", 0), 0u);
    EXPECT_EQ(engine.runsOf(seg), 2);
    EXPECT_EQ(archive.instances(), instances);
    EXPECT_EQ(archive.countOf(reportOf("7.1")), 1);
    EXPECT_EQ(archive.countOf(presentationOf("7.1")), 1);
}

TEST(ArchiveWorker, ASegmentationInHandIsNotRedoneMeanwhile) {
    MemoryArchive archive;
    CountingEngine engine;
    Life life(archive, engine);
    archive.addImage("8.0");
    engine.hold();
    const std::string seg = archive.addSegmentation("8.1", "8.0");
    life.waitFor([&] { return engine.waiting(); }, "in hand");
    EXPECT_THROW(life.worker.redo(seg), BusyError);
    engine.letGo();
    life.waitFor([&] { return life.count("processed") == 1; }, "processed");
    EXPECT_EQ(engine.runsOf(seg), 1);
}

// Several workers, segmentations before and after their images, each sent
// twice and found again by a look over the archive meanwhile, then a
// restart: each done once, with one report and one presentation state.
TEST(ArchiveWorker, SeveralWorkersDoEachSegmentationOnceInAnyOrder) {
    constexpr int kImages = 6, kPerImage = 10;
    MemoryArchive archive;
    CountingEngine engine;
    std::vector<std::string> segs;
    {
        Life life(archive, engine, 1024, 4);
        for (int image = 0; image < kImages; ++image) {
            const std::string imageUid = "9." + std::to_string(image);
            if (image % 2 == 0) archive.addImage(imageUid);
            for (int k = 0; k < kPerImage; ++k) {
                segs.push_back(archive.addSegmentation(imageUid + "." + std::to_string(k), imageUid));
                life.worker.stored(segs.back());
            }
            if (image == kImages / 2) life.worker.lookOverArchive();
        }
        for (int image = 1; image < kImages; image += 2) archive.addImage("9." + std::to_string(image));
        life.waitFor([&] { return life.count("processed") == kImages * kPerImage; }, "all processed");
        EXPECT_EQ(life.count("failed"), 0);
        EXPECT_EQ(life.count("waiting"), 0);
    }
    Life life(archive, engine, 1024, 4);
    life.worker.lookOverArchive();
    life.waitFor([&] { return life.lookedOver(); }, "looked over");
    EXPECT_EQ(life.count("processed"), 0);
    for (const std::string& seg : segs) EXPECT_EQ(engine.runsOf(seg), 1) << seg;
    for (int image = 0; image < kImages; ++image)
        for (int k = 0; k < kPerImage; ++k) {
            const std::string uid = "9." + std::to_string(image) + "." + std::to_string(k);
            EXPECT_EQ(archive.countOf(reportOf(uid)), 1) << uid;
            EXPECT_EQ(archive.countOf(presentationOf(uid)), 1) << uid;
        }
}

// A segmentation and its image stored at the same moment, from two of
// Orthanc's threads: whichever the workers see first, the segmentation is
// done, never left waiting for an image that came meanwhile.
TEST(ArchiveWorker, ASegmentationAndItsImageArrivingTogetherAreNeverLeftWaiting) {
    constexpr int kPairs = 100;
    MemoryArchive archive;
    CountingEngine engine;
    Life life(archive, engine, 1024, 4);
    for (int k = 0; k < kPairs; ++k) {
        const std::string image = "10." + std::to_string(k);
        std::thread storing([&] { archive.addImage(image); });
        archive.addSegmentation(image + ".1", image);
        storing.join();
    }
    life.waitFor([&] { return life.count("processed") == kPairs; }, "all processed");
    EXPECT_EQ(life.count("waiting"), 0);
}

TEST(ArchiveOwnObjects, TheirIdentifiersAreValidFixedAndKnownOnlyForOurs) {
    const OwnUids a = ownUidsFor("1.2.3"), again = ownUidsFor("1.2.3"), b = ownUidsFor("1.2.4");
    EXPECT_EQ(a.report.instance, again.report.instance);
    EXPECT_EQ(a.presentationState.series, again.presentationState.series);
    const std::vector<std::string> all{a.report.instance, a.report.series, a.presentationState.instance,
                                       a.presentationState.series, b.report.instance};
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_LE(all[i].size(), 64u);
        EXPECT_EQ(all[i].find_first_not_of("0123456789."), std::string::npos);
        EXPECT_EQ(all[i].rfind("2.25.", 0), 0u);
        EXPECT_NE(all[i][5], '0');
        EXPECT_TRUE(isOwnUid(all[i])) << all[i];
        for (size_t j = 0; j < i; ++j) EXPECT_NE(all[i], all[j]);
    }
    for (const char* stranger : {"1.2.276.0.7230010.3.1.4.1", "2.25.329800735698586629295641978511506172918",
                                 "2.25.", "2.25.0", "2.25.1481299938106488226651474637549811048", "",
                                 "2.25.148129993810648822665147463754981104899999", "2.25.12a"})
        EXPECT_FALSE(isOwnUid(stranger)) << stranger;
}

}  // namespace
}  // namespace archive_test
