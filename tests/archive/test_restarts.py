"""The archive plugin across stops, kills and restarts of Orthanc, with one
worker and with several: every segmentation gets exactly one report and one
presentation state, and none is left "processing"."""

import json
import signal

import pytest

from orthanc_server import HttpError
from segmentations import LOOP, LOOP_SEG, fresh_loop, seg_copy
from test_archive_plugin import done, instance_of, loop_study, reports_of


def states(server, ids):
    return {i: server.state_of(i) for i in ids}


def assert_one_report_each(server, segs):
    """Each segmentation's state names its own two objects, which together
    are every SR and PR of the study: one of each per segmentation. A
    segmentation cut off after it stored its report and before its
    presentation state names none and is failed; its report is the study's
    only one of it all the same."""
    reports = reports_of(server, loop_study(server))
    named = []
    for seg, state in states(server, segs).items():
        assert state is not None and not state.startswith("processing"), (seg, state)
        if state.startswith("processed "):
            named += json.loads(state[len("processed "):])
        else:
            assert state.startswith("failed: its processing was cut off"), (seg, state)
    cut_off = sum(s.startswith("failed") for s in states(server, segs).values())
    assert len(named) == len(set(named)) == 2 * (len(segs) - cut_off)
    assert set(named) <= set(reports["SR"]) | set(reports["PR"])
    assert len(reports["SR"]) == len(segs) and len(reports["PR"]) == len(segs) - cut_off, reports
    return cut_off


@pytest.mark.parametrize("how, workers", [(signal.SIGTERM, None), (signal.SIGKILL, None), (signal.SIGKILL, 3)],
                         ids=["stopped", "killed", "killed with three workers"])
def test_a_stop_or_a_kill_while_busy_loses_nothing_and_doubles_nothing(archive, tmp_path, how, workers):
    # More than the workers finish while Orthanc shuts its servers down.
    segs = [seg_copy(tmp_path, f"seg{i:02}.dcm") for i in range(60)]
    server = archive(workers=workers)
    server.upload(LOOP)
    server.storescu(*segs)
    server.wait_for(lambda s: s["processed"] >= 3, "busy")
    server.stop(how)

    server = archive(folder=server.folder, workers=workers)
    server.wait_for(lambda s: s["archive_looked_over"] and s["queue"]["length"] == 0, "the look over the archive")
    cut_off = assert_one_report_each(server, [instance_of(server, seg) for seg in segs])
    if how == signal.SIGTERM:
        # A stop waits for the segmentations in hand: nothing is cut off, not
        # even to be done again.
        assert cut_off == 0
        assert "was cut off" not in server.log()
    else:
        assert cut_off <= (workers or 1)


def test_workers_do_each_segmentation_once_on_their_own_threads(archive, tmp_path):
    segs = [seg_copy(tmp_path, f"seg{i:02}.dcm") for i in range(16)]
    server = archive(workers=4)
    assert server.plugin_threads()[0] == 4
    server.upload(LOOP)
    server.storescu(*segs)
    status = server.wait_for(done(len(segs)), "all processed")
    assert status["failed"] == 0 and status["dropped"] == 0
    assert server.plugin_threads()[0] == 4
    reports = reports_of(server, loop_study(server))
    assert len(reports["SR"]) == len(segs) and len(reports["PR"]) == len(segs)


def sensitivity(value):
    return {"configure": lambda config: config.setdefault("Orbelin", {}).update(Sensitivity=value)}


WHOLE_NUMBER = "must be a whole number from 1 to"


@pytest.mark.parametrize("settings, complaint", [
    ({"workers": 0}, f'"Workers" {WHOLE_NUMBER}'), ({"workers": 17}, f'"Workers" {WHOLE_NUMBER}'),
    ({"workers": "2"}, f'"Workers" {WHOLE_NUMBER}'), ({"queue_capacity": 0}, f'"QueueCapacity" {WHOLE_NUMBER}'),
    (sensitivity("yes"), '"Sensitivity" must be true or false')],
    ids=["no workers", "17 workers", "workers as text", "no queue", "sensitivity as text"])
def test_a_setting_out_of_bounds_is_reported_and_nothing_processed(archive, settings, complaint):
    server = archive(**settings)
    [problem] = server.status()["last_errors"]
    assert complaint in problem["error"]
    server.upload(LOOP)
    seg = server.upload(LOOP_SEG)
    with pytest.raises(HttpError) as refused:
        server.post("/orbelin/redo", {"segmentation": seg})
    assert refused.value.status == 503
    assert server.state_of(seg) is None


def test_redone_a_segmentations_report_and_presentation_state_replace_the_old(shared_archive, tmp_path):
    server = shared_archive
    loop, segmentation = fresh_loop(tmp_path)
    server.upload(loop)
    seg = server.upload(segmentation("seg.dcm"))
    server.wait_for_state(seg, "processed ")
    before = reports_of(server, loop_study(server, loop))
    answer = server.post("/orbelin/redo", {"segmentation": seg})
    assert answer["segmentation"] == seg and answer["state"].startswith("processed ")
    server.wait_for(lambda s: s["queue"]["length"] == 0, "its objects' callbacks")
    after = reports_of(server, loop_study(server, loop))
    assert len(after["SR"]) == 1 and len(after["PR"]) == 1
    # The same identifiers: the objects were made again under their own, not added beside.
    assert after == before
    assert server.state_of(seg) == answer["state"]
