"""A recording's frames measured from one sector: Recording hands each
frame's sector to the next, each Result is post_process's for that frame and
that sector, and a frame the sector does not fit is searched again."""

import dataclasses
import math
import os
import pathlib

import cv2
import numpy as np
import pydicom
import pytest

import orbelin

LOOP = pathlib.Path(os.environ["ORBELIN_SAMPLES"]) / "cine"
SPACING = 0.03


def loop_frames():
    frames = pydicom.dcmread(LOOP / "loop.dcm").pixel_array
    return [(frame, cv2.imread(str(LOOP / "labels" / f"{k + 1:03d}.png"), cv2.IMREAD_UNCHANGED))
            for k, frame in enumerate(frames)]


def moved(picture, dx):
    out = np.zeros_like(picture)
    out[:, dx:] = picture[:, :-dx]
    return out


def test_a_recording_s_frames_share_its_first_frame_s_sector():
    frames = loop_frames()
    recording = orbelin.Recording()
    given = []
    results = []
    for frame, labels in frames:
        given.append(recording.sector)
        results.append(recording.post_process(frame, labels, SPACING))
    first = results[0].sector
    assert given[0] is None and not results[0].sector_held and first is not None
    assert all(r.sector == first and r.sector_held for r in results[1:])
    assert [r.checks.sector for r in results[:2]] == ["sector found from the frame", "sector held from an earlier frame"]
    assert len({r.checks.apex for r in results}) == 1
    for (frame, labels), sector, result in zip(frames, given, results):
        alone = orbelin.post_process(frame, labels, SPACING, sector=sector)
        assert alone == result and alone.assessment_json == result.assessment_json
    # Each frame's own search wobbles with the speckle at the fan's edges.
    own = [orbelin.post_process(frame, labels, SPACING).checks.apex for frame, labels in frames]
    assert len(set(own)) > 1
    assert max(math.dist(a, first.apex) for a in own) < 1.5


def test_a_frame_the_sector_does_not_fit_is_searched_again():
    frames = loop_frames()[:4]
    frames[2] = (moved(frames[2][0], 20), moved(frames[2][1], 20))
    recording = orbelin.Recording()
    results = [recording.post_process(frame, labels, SPACING) for frame, labels in frames]
    assert [r.sector_held for r in results] == [False, True, False, False]
    assert results[2].sector == orbelin.post_process(*frames[2], SPACING).sector
    assert 19 < results[2].sector.apex.x - results[0].sector.apex.x < 21
    blank = recording.post_process(np.zeros_like(frames[0][0]), frames[0][1], SPACING)
    assert blank.sector is None and recording.sector is None
    assert blank.checks.sector == "no sector found"


@pytest.mark.parametrize("change, error", [
    (dict(radius=float("nan")), ValueError),
    (dict(radius=-1.0), ValueError),
    (dict(left=(-0.5, -0.8)), ValueError),
    (dict(apex=orbelin.Point(1e12, 0.0)), ValueError),
])
def test_a_sector_that_is_none_is_refused(change, error):
    frame, labels = loop_frames()[0]
    sector = orbelin.post_process(frame, labels, SPACING).sector
    with pytest.raises(error, match="sector"):
        orbelin.post_process(frame, labels, SPACING, sector=dataclasses.replace(sector, **change))
    with pytest.raises(TypeError, match="sector"):
        orbelin.post_process(frame, labels, SPACING, sector=(1, 2, 3))
