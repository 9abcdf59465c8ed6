"""The archive plugin in a running Orthanc: segmentations in, reports out."""

import concurrent.futures
import time

import numpy
import pydicom
from pydicom.uid import generate_uid
import pytest

from orthanc_server import HttpError
from conftest import cli_lines
from segmentations import FRAME, FRAME_SEG, LOOP, LOOP_SEG, fresh_loop, replace_uid, seg_copy

# The report's points are DICOM image coordinates, where pixel (x, y) has
# its centre at (x + 0.5, y + 0.5).
PIXEL_CENTRE = 0.5
# The placement score's concept, ours (tools/gate/outputs/dicom_codes.h).
SCORE_CODE = "GATE-SCORE"


def sr_gates(dataset):
    """{frame: (x, y, score)} of an SR's measurement groups: each score is
    inferred from a POINT on the frame the point's IMAGE names (as the depth
    and the angle beside it are)."""
    gates = {}

    def walk(items):
        for item in items:
            if (item.ValueType == "NUM" and item.ConceptNameCodeSequence[0].CodeValue == SCORE_CODE
                    and "ContentSequence" in item):
                for source in item.ContentSequence:
                    if source.ValueType == "SCOORD" and source.GraphicType == "POINT":
                        image = source.ContentSequence[0].ReferencedSOPSequence[0]
                        x, y = (float(v) for v in source.GraphicData)
                        # A single-frame image's references name no frame.
                        frame = int(image.get("ReferencedFrameNumber", 1))
                        assert frame not in gates, f"frame {frame} has two gates"
                        gates[frame] = (x - PIXEL_CENTRE, y - PIXEL_CENTRE,
                                        float(item.MeasuredValueSequence[0].NumericValue))
            if "ContentSequence" in item:
                walk(item.ContentSequence)

    walk(dataset.ContentSequence)
    return gates


def cli_gates(lines):
    return {line["frame"]: (line["x"], line["y"], line["score"]) for line in lines if line.get("placed")}


def assert_same_gates(report, lines):
    """The report's gate on every frame the command line placed one, and on no other;
    the same pixel, and the same single-precision score (the report writes
    it with more digits than the line's shortest form)."""
    got, expected = sr_gates(report), cli_gates(lines)
    assert sorted(got) == sorted(expected)
    for frame, (x, y, score) in expected.items():
        assert got[frame][:2] == (x, y), f"frame {frame}"
        assert numpy.float32(got[frame][2]) == numpy.float32(score), f"frame {frame}"


def reports_of(server, study):
    """The study's SR and PR instances, each series checked to hold one."""
    series = server.series_by_modality(study)
    return {modality: [i for s in series.get(modality, []) for i in s["Instances"]] for modality in ("SR", "PR")}


def read_instance(server, instance, tmp_path):
    path = tmp_path / f"{instance}.dcm"
    path.write_bytes(server.request("GET", f"/instances/{instance}/file"))
    return pydicom.dcmread(path)


def instance_of(server, path):
    """Orthanc's identifier of the instance the file holds."""
    uid = pydicom.dcmread(path, stop_before_pixels=True).SOPInstanceUID
    return server.post("/tools/lookup", uid.encode())[0]["ID"]


def loop_study(server, loop=LOOP):
    return server.get(f"/instances/{instance_of(server, loop)}/study")["ID"]


COUNTS = ("processed", "failed", "skipped", "waiting", "dropped")
QUIET_SECONDS = 0.3
SETTLE_SECONDS = 120


def settled(server):
    """The status once the plugin has nothing in hand (its queue empty, no
    segmentation in a worker's hands and no count moving for QUIET_SECONDS):
    what an earlier test on a shared archive sent is done, and this test
    counts from here."""
    before = server.wait_for(lambda s: s["queue"]["length"] == 0, "the queue drained")
    deadline = time.monotonic() + SETTLE_SECONDS
    while time.monotonic() < deadline:
        time.sleep(QUIET_SECONDS)
        now = server.status()
        if now["queue"]["length"] == 0 and now["queue"]["in_hand"] == 0 and all(now[k] == before[k] for k in COUNTS):
            return now
        before = now
    raise AssertionError(f"the plugin did not settle within {SETTLE_SECONDS} s; status {before}")


def since(before, status):
    """Each count's rise from `before` to `status`."""
    return {k: status[k] - before[k] for k in COUNTS}


def done(count, before=None):
    """`count` more segmentations processed than `before` counted, and the queue empty."""
    first = before["processed"] if before else 0
    return lambda s: s["processed"] >= first + count and s["queue"]["length"] == 0


@pytest.mark.parametrize("send", ["rest", "storescu"])
def test_a_loop_and_its_segmentation_give_one_report_and_one_presentation_state(
        shared_archive, send, cli_loop_lines, tmp_path):
    server = shared_archive
    loop, segmentation = fresh_loop(tmp_path)
    loop_seg = segmentation("seg.dcm")
    before = settled(server)
    if send == "rest":
        image = server.upload(loop)
        seg = server.upload(loop_seg)
    else:
        server.storescu(loop, loop_seg)
        image, seg = (instance_of(server, path) for path in (loop, loop_seg))
    server.wait_for(done(1, before), "the segmentation processed")
    # The two objects it stored came back through the storage callback, and were left alone.
    status = server.wait_for(lambda s: since(before, s)["skipped"] == 2 and s["queue"]["length"] == 0,
                             "its own objects skipped")
    assert since(before, status) == {"processed": 1, "failed": 0, "skipped": 2, "waiting": 0, "dropped": 0}
    assert server.problems_of(seg) == [] and server.problems_of(image) == []

    study = server.get(f"/instances/{image}/study")["ID"]
    reports = reports_of(server, study)
    assert len(reports["SR"]) == 1 and len(reports["PR"]) == 1, reports
    assert server.state_of(seg).startswith("processed ")
    sr = read_instance(server, reports["SR"][0], tmp_path)
    assert sr.Manufacturer == "orbelin"
    assert_same_gates(sr, cli_loop_lines)
    assert len(sr_gates(sr)) == cli_loop_lines[-1]["summary"]["placed"]

    # The same answer on demand: the command line's lines and summary as one array.
    assert server.post("/orbelin/gate", {"image": image, "segmentation": seg}) == [
        dict(line, structures=f"/instances/{seg}") if "frame" in line else line for line in cli_loop_lines]


def test_a_single_frame_and_its_segmentation_give_the_command_lines_line_and_gate(shared_archive, tmp_path):
    server = shared_archive
    image, seg = server.upload(FRAME), server.upload(FRAME_SEG)
    server.wait_for_state(seg, "processed ")
    [line] = cli_lines(FRAME, FRAME_SEG)
    assert server.post("/orbelin/gate", {"image": image, "segmentation": seg}) == dict(
        line, frame=f"/instances/{image}", structures=f"/instances/{seg}")
    reports = reports_of(server, server.get(f"/instances/{image}/study")["ID"])
    assert len(reports["SR"]) == 1 and len(reports["PR"]) == 1
    assert_same_gates(read_instance(server, reports["SR"][0], tmp_path), [dict(line, frame=1)])


def test_a_segmentation_before_its_image_waits_for_it_across_a_restart(archive, tmp_path):
    server = archive()
    seg = server.upload(LOOP_SEG)
    status = server.wait_for(lambda s: s["waiting"] == 1, "the segmentation waiting")
    assert status["processed"] == 0
    assert any(e["instance"] == seg and "waiting for its image" in e["error"] for e in status["last_errors"])
    assert server.state_of(seg) is None
    server.stop()

    server = archive(folder=server.folder)
    server.wait_for(lambda s: s["archive_looked_over"] and s["waiting"] == 1, "the look over the archive")
    image = server.upload(LOOP)
    status = server.wait_for(done(1), "the segmentation processed once its image came")
    assert status["waiting"] == 0
    study = server.get(f"/instances/{image}/study")["ID"]
    reports = reports_of(server, study)
    assert len(reports["SR"]) == 1 and len(reports["PR"]) == 1


def test_a_restart_processes_nothing_again(archive):
    server = archive()
    image = server.upload(LOOP)
    server.upload(LOOP_SEG)
    server.wait_for(done(1), "the segmentation processed")
    study = server.get(f"/instances/{image}/study")["ID"]
    instances = len(server.get(f"/studies/{study}/instances"))
    server.stop()

    server = archive(folder=server.folder)
    status = server.wait_for(lambda s: s["archive_looked_over"], "the look over the archive")
    assert status["archive_looked_over"]["segmentations"] == 1
    # Sent again, it is known by its state and skipped.
    server.upload(LOOP_SEG)
    time.sleep(1)
    status = server.wait_for(lambda s: s["queue"]["length"] == 0, "the queue drained")
    assert status["processed"] == 0 and status["failed"] == 0
    assert len(server.get(f"/studies/{study}/instances")) == instances


def test_damaged_segmentations_and_one_of_a_missing_image_are_reported_and_orthanc_serves_on(
        shared_archive, tmp_path):
    image_uid = pydicom.dcmread(LOOP, stop_before_pixels=True).SOPInstanceUID

    def cut_pixels(ds):
        ds.PixelData = ds.PixelData[:len(ds.PixelData) // 3]

    def retype(ds):
        # A type dcmseg reads as none, giving no frames: once it took Orthanc down.
        ds["SegmentationType"].VR = "LO"

    damaged = {seg_copy(tmp_path, "cut.dcm", cut_pixels): "cut short or damaged",
               seg_copy(tmp_path, "retyped.dcm", retype): "not as a code string"}
    orphan = seg_copy(tmp_path, "orphan.dcm", lambda ds: replace_uid(ds, image_uid, generate_uid()))
    server = shared_archive
    server.upload(LOOP)
    for path, why in damaged.items():
        instance = server.upload(path)
        assert why in server.wait_for_state(instance, "failed: ")
        assert any(why in e for e in server.problems_of(instance))
    orphan_id = server.upload(orphan)
    server.wait_for(lambda s: server.problems_of(orphan_id), "the orphan reported")
    assert "not in the archive" in server.problems_of(orphan_id)[0]
    assert server.state_of(orphan_id) is None
    # And it goes on with the next.
    good = server.upload(seg_copy(tmp_path, "good.dcm"))
    server.wait_for_state(good, "processed ")


def test_a_full_queue_is_reported_and_what_it_dropped_is_done_at_the_next_start(archive, tmp_path):
    server = archive(queue_capacity=1)
    server.upload(LOOP)
    # The reports the worker stores come back through the callback and may
    # be all that a full queue drops, as a loaded machine may store the
    # segmentations no faster than the worker takes them: more are sent
    # until one of them is dropped.
    segs = []
    for batch in range(5):
        sent = [seg_copy(tmp_path, f"seg{len(segs) + i}.dcm") for i in range(12)]
        segs += sent
        server.storescu(*sent)
        status = settled(server)  # the reports the last one stored come back too
        if status["processed"] < len(segs):
            break
    assert any("the queue is full" in e["error"] for e in status["last_errors"])
    first = status["processed"]
    assert first < len(segs)
    server.stop()

    server = archive(folder=server.folder, queue_capacity=1)
    status = server.wait_for(lambda s: s["archive_looked_over"], "the look over the archive")
    assert status["processed"] == len(segs) - first
    assert len(reports_of(server, loop_study(server))["SR"]) == len(segs)


def test_two_hundred_segmentations_at_once_are_each_processed_once_by_one_thread(shared_archive, tmp_path):
    count = 200
    loop, segmentation = fresh_loop(tmp_path)
    segs = [segmentation(f"seg{i:03}.dcm") for i in range(count)]
    server = shared_archive
    before = settled(server)
    image = server.upload(loop)
    first = server.upload(segs[0])
    server.wait_for(done(1, before), "the first processed")
    threads_before = server.plugin_threads()
    assert threads_before[0] == 1

    seen = set()
    answers = []
    expected = server.post("/orbelin/gate", {"image": image, "segmentation": first})
    # storescu in four associations at once, as several scanners would send,
    # and the route asked meanwhile, on its own thread beside the worker.
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        sending = [pool.submit(server.storescu, *segs[1 + i::4]) for i in range(4)]
        while not all(f.done() for f in sending) or server.status()["queue"]["length"]:
            seen.add(server.plugin_threads()[0])
            answers.append(server.post("/orbelin/gate", {"image": image, "segmentation": first}))
        for f in sending:
            f.result()
    status = server.wait_for(done(count, before), f"the {count} processed", seconds=600)
    seen.add(server.plugin_threads()[0])
    assert seen == {1}, "the plugin's worker thread count changed"
    assert answers and all(a == expected for a in answers)
    assert since(before, status)["failed"] == 0 and since(before, status)["dropped"] == 0
    study = server.get(f"/instances/{image}/study")["ID"]
    reports = reports_of(server, study)
    assert len(reports["SR"]) == count and len(reports["PR"]) == count


def test_without_credentials_orthanc_refuses_the_routes_when_authentication_is_on(archive):
    user = ("gate", "s3cret")
    server = archive(users={user[0]: user[1]}, credentials=user)
    assert server.status()["processed"] == 0
    for method, path, body in (("GET", "/orbelin/status", None), ("POST", "/orbelin/gate", b"{}")):
        with pytest.raises(HttpError) as refused:
            server.request(method, path, body, credentials=None)
        assert refused.value.status == 401


def test_with_sensitivity_on_each_placed_gate_is_tried_with_its_outlines_changed_by_a_pixel(archive, tmp_path):
    """"Sensitivity": true in the plugin's settings does what --sensitivity
    does: the lines say how far each placed gate moves, and the report holds
    the furthest move of each."""
    server = archive(configure=lambda config: config.setdefault("Orbelin", {}).update(Sensitivity=True))
    image, seg = server.upload(LOOP), server.upload(LOOP_SEG)
    server.wait_for_state(seg, "processed ")
    lines = cli_lines("--cine", LOOP, LOOP_SEG, "--sensitivity")
    assert server.post("/orbelin/gate", {"image": image, "segmentation": seg}) == [
        dict(line, structures=f"/instances/{seg}") if "frame" in line else line for line in lines]
    [report] = reports_of(server, server.get(f"/instances/{image}/study")["ID"])["SR"]
    shifts = {}

    def walk(items):
        for item in items:
            if item.ValueType == "NUM" and item.ConceptNameCodeSequence[0].CodeValue == "GATE-SHIFT-1PX":
                [point] = [c for c in item.ContentSequence if c.ValueType == "SCOORD"]
                frame = int(point.ContentSequence[0].ReferencedSOPSequence[0].ReferencedFrameNumber)
                shifts[frame] = float(item.MeasuredValueSequence[0].NumericValue)
            walk(item.get("ContentSequence", []))

    walk(read_instance(server, report, tmp_path).ContentSequence)
    placed = {l["frame"]: l["checks"]["sensitivity"] for l in lines if l.get("placed")}
    assert sorted(shifts) == sorted(placed) and placed
    for frame, trial in placed.items():
        assert abs(shifts[frame] - trial["largest_displacement_mm"]) <= 0.005, frame
