// The walk over a DICOM file's elements before DCMTK parses it: what it
// passes, and each bound and fault it stops at, at the byte where it stands.
#include "gate/common/input_error.h"
#include "gate/common/input_limits.h"
#include "gate/inputs/dicom_scan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace orbelin_gate {
namespace {

constexpr uint32_t kUndefined = 0xffffffff;

// Explicit VR little endian, as the meta header below declares.
class DataSet {
public:
    DataSet& element(uint16_t group, uint16_t number, const char* vr, const std::string& value) {
        tag(group, number);
        bytes_ += vr;
        if (longLength(vr)) {
            u16(0);
            u32(static_cast<uint32_t>(value.size()));
        } else {
            u16(static_cast<uint16_t>(value.size()));
        }
        bytes_ += value;
        return *this;
    }
    // A sequence of undefined length: open, items, close.
    DataSet& sequence(uint16_t group, uint16_t number) {
        tag(group, number);
        bytes_ += "SQ";
        u16(0);
        u32(kUndefined);
        return *this;
    }
    DataSet& item(uint32_t length = kUndefined) { return delimiter(0xe000, length); }
    DataSet& itemEnd() { return delimiter(0xe00d, 0); }
    DataSet& sequenceEnd() { return delimiter(0xe0dd, 0); }
    const std::string& bytes() const { return bytes_; }

    // The file: preamble, "DICM", a meta header naming the transfer syntax, the data set.
    std::string file() const {
        DataSet meta;
        meta.element(0x0002, 0x0010, "UI", std::string("1.2.840.10008.1.2.1") + '\0');
        return std::string(128, '\0') + "DICM" + meta.bytes() + bytes_;
    }

private:
    static bool longLength(const std::string& vr) {
        return vr == "OB" || vr == "OW" || vr == "SQ" || vr == "UN" || vr == "UT" || vr == "UC" || vr == "UR";
    }
    DataSet& delimiter(uint16_t number, uint32_t length) {
        tag(0xfffe, number);
        u32(length);
        return *this;
    }
    void tag(uint16_t group, uint16_t number) {
        u16(group);
        u16(number);
    }
    void u16(uint16_t v) {
        bytes_ += static_cast<char>(v & 0xff);
        bytes_ += static_cast<char>(v >> 8);
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v & 0xffff));
        u16(static_cast<uint16_t>(v >> 16));
    }
    std::string bytes_;
};

std::string refusalOf(const DataSet& d) {
    try {
        scanDicomStructure("scan.dcm", d.file());
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

// Sequences nested `depth` deep, each holding one item and a name inside it.
DataSet nested(unsigned depth) {
    DataSet d;
    d.element(0x0010, 0x0010, "PN", "A^B ");
    for (unsigned i = 0; i < depth; ++i) d.sequence(0x0040, 0xa730).item().element(0x0040, 0xa010, "CS", "HAS ");
    for (unsigned i = 0; i < depth; ++i) d.itemEnd().sequenceEnd();
    return d;
}

TEST(DicomScan, WalksASoundFile) {
    DataSet d;
    d.element(0x0010, 0x0010, "PN", "A^B ").element(0x0020, 0x000d, "UI", "1.2.3.4 ");
    d.sequence(0x0040, 0xa730).item().element(0x0040, 0xa010, "CS", "HAS ");
    d.sequence(0x0040, 0xa730).item().itemEnd().sequenceEnd();
    d.itemEnd().item().itemEnd().sequenceEnd();
    // An item of defined length holding exactly its element.
    d.sequence(0x0040, 0xa731).item(12).element(0x0008, 0x0100, "SH", "CODE").sequenceEnd();
    d.element(0x7fe0, 0x0010, "OB", std::string(16, '\x7f'));
    EXPECT_EQ(refusalOf(d), "");
}

TEST(DicomScan, NestingBoundedAtTheLimit) {
    const InputLimits before = inputLimits();
    InputLimits limits = before;
    limits.maxDicomDepth = 4;
    setInputLimits(limits);
    EXPECT_EQ(refusalOf(nested(4)), "");
    EXPECT_NE(refusalOf(nested(5)).find("nests sequences more than 4 deep"), std::string::npos);
    setInputLimits(before);
}

TEST(DicomScan, ElementsBoundedAtTheLimit) {
    const InputLimits before = inputLimits();
    InputLimits limits = before;
    DataSet d;
    for (uint16_t e = 1; e <= 6; ++e) d.element(0x0009, e, "LO", "ab");
    limits.maxDicomElements = 6;
    setInputLimits(limits);
    EXPECT_EQ(refusalOf(d), "");
    limits.maxDicomElements = 5;
    setInputLimits(limits);
    EXPECT_NE(refusalOf(d).find("has more than 5 elements"), std::string::npos);
    setInputLimits(before);
}

std::string refusalOf(const DataSet& d, const std::vector<CountedSequence>& counted) {
    try {
        scanDicomStructure("scan.dcm", d.file(), counted);
    } catch (const InputError& e) {
        return e.what();
    }
    return "";
}

// Three items of a counted sequence, each holding a sequence of the same
// tag with two items (nested, so not counted), then the same tag again
// inside an item of another sequence.
TEST(DicomScan, ItemsOfATopLevelSequenceCountedAtTheLimit) {
    constexpr uint32_t kSegments = 0x00620002;
    DataSet d;
    d.sequence(0x0062, 0x0002);
    for (int k = 0; k < 3; ++k) {
        d.item().sequence(0x0062, 0x0002).item().itemEnd().item().itemEnd().sequenceEnd();
        d.element(0x0062, 0x0004, "US", std::string("\x01\0", 2)).itemEnd();
    }
    d.sequenceEnd().sequence(0x5200, 0x9229).item().sequence(0x0062, 0x0002);
    for (int k = 0; k < 5; ++k) d.item().itemEnd();
    d.sequenceEnd().itemEnd().sequenceEnd();
    EXPECT_EQ(refusalOf(d, {{kSegments, 3, "holds too many"}}), "");
    const std::string refusal = refusalOf(d, {{0x5200, 3, "other tag"}, {kSegments, 2, "holds too many"}});
    // The third item's tag: after the data set's sequence header and two items of 78 bytes each.
    EXPECT_EQ(refusal, "'scan.dcm' holds too many (at byte 168 of its data set)");
}

TEST(DicomScan, FaultsNamedAtTheirByte) {
    DataSet outOfOrder;
    outOfOrder.element(0x0010, 0x0020, "LO", "ID").element(0x0010, 0x0010, "PN", "AB");
    DataSet pastItem;  // an item of 8 bytes holding a 12-byte element
    pastItem.sequence(0x0040, 0xa730).item(8).element(0x0008, 0x0100, "SH", "CODE").sequenceEnd();
    DataSet cutShort;
    cutShort.element(0x7fe0, 0x0010, "OB", "");
    std::string cut = cutShort.bytes();
    cut[8] = '\x40';  // declares 64 bytes, holds none
    DataSet badVr;
    badVr.element(0x0010, 0x0010, "Q!", "AB");
    DataSet strayItem;
    strayItem.element(0x0010, 0x0010, "PN", "AB").item(0);
    DataSet inSequence;
    inSequence.sequence(0x0040, 0xa730).element(0x0040, 0xa010, "CS", "AB");
    const struct {
        std::string data;
        std::string what;
        int at;
    } cases[] = {
        {outOfOrder.bytes(), "element (0010,0010) follows (0010,0020); ", 10},
        {pastItem.bytes(), "an element runs past the end of its item", 32},
        {cut, "(7FE0,0010) declares 64 bytes, more than the file holds", 0},
        {badVr.bytes(), "element (0010,0010) has no valid value representation", 0},
        {strayItem.bytes(), "an item stands outside a sequence", 10},
        {inSequence.bytes(), "element (0040,A010) stands in a sequence, outside an item", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string refusal;
        try {
            scanDicomStructure("scan.dcm", std::string(128, '\0') + "DICM" +
                                                DataSet().element(0x0002, 0x0010, "UI",
                                                                  std::string("1.2.840.10008.1.2.1") + '\0')
                                                    .bytes() +
                                                c.data);
        } catch (const InputError& e) {
            refusal = e.what();
        }
        EXPECT_NE(refusal.find(c.what), std::string::npos) << refusal;
        EXPECT_NE(refusal.find("(at byte " + std::to_string(c.at) + " of its data set)"), std::string::npos)
            << refusal;
        EXPECT_EQ(refusal.rfind("'scan.dcm' ", 0), 0u) << refusal;
    }
}

}  // namespace
}  // namespace orbelin_gate
