"""POST /orbelin/gate given what is not a request of ours: refused with 400
and the reason, and Orthanc serves on. The body is read on the plugin's
request thread, whose stack holds the JSON reader's deepest nesting."""

import pytest

from orthanc_server import HttpError

# The JSON reader takes values nested this deep (the outermost counted) and
# refuses one level more.
DEEPEST = 257
ID = "ece249ff-529ce4bd-20ab1397-6040e224-8d294252"


def arrays(depth):
    return b"[" * depth + b"]" * depth


def objects(depth):
    """`depth` values: depth - 1 objects around a number."""
    return b'{"a":' * (depth - 1) + b"1" + b"}" * (depth - 1)


@pytest.mark.parametrize("body, reason", [
    (arrays(DEEPEST), "not a JSON object"),
    (objects(DEEPEST), 'needs \\"image\\"'),
    (arrays(DEEPEST + 1), "nested too deeply"),
    (objects(DEEPEST + 1), "nested too deeply"),
    # Deeper than the HTTP threads' stacks would have held, open to the end.
    (b"[" * 4096, "nested too deeply"),
    (b'{"a":' * 819, "nested too deeply"),
    (b" " * 4097, "larger than 4096 bytes"),
    (b"", "not JSON"),
    (b'{"image": "../../tools/reset", "segmentation": "x"}', 'needs \\"image\\"'),
    (('{"image": "%s", "segmentation": ["%s"]}' % (ID, ID)).encode(), 'needs \\"segmentation\\"'),
    (('{"image": "%s", "image": "%s"}' % (ID, ID)).encode(), "not JSON"),
    (b"\xff\xfe{}", "not JSON"),
], ids=["deepest arrays", "deepest objects", "arrays too deep", "objects too deep", "4096 open arrays",
        "819 open objects", "too large", "empty", "a path", "not a string", "repeated key", "not text"])
def test_a_body_that_is_not_a_request_is_refused_and_orthanc_serves_on(shared_archive, body, reason):
    with pytest.raises(HttpError) as refused:
        shared_archive.request("POST", "/orbelin/gate", body)
    assert refused.value.status == 400 and reason.encode() in refused.value.body, refused.value.body
    assert shared_archive.process.poll() is None
    assert shared_archive.status()["queue"]["length"] == 0


def test_a_request_for_instances_not_in_the_archive_is_not_found(shared_archive):
    absent = "00000000-00000000-00000000-00000000-00000000"
    with pytest.raises(HttpError) as missing:
        shared_archive.post("/orbelin/gate", {"image": absent, "segmentation": absent})
    assert missing.value.status == 404 and b"not in the archive" in missing.value.body
