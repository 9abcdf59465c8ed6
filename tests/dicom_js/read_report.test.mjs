// Reads orbelin-gate's measurement report of the committed loop the way a
// web viewer's loader does (dcmjs's data layer: DicomMessage.readFile, then
// naturalizeDataset), walks its content tree and checks that each measured
// frame's gate point and score are the ones the tool printed.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";

// dcmjs is installed into tests/dicom_js by scripts/setup.sh test; without
// it the test is skipped, saying so, rather than failing on the import.
let dcmjs;
let skip = false;
try {
  dcmjs = (await import("dcmjs")).default;
} catch (e) {
  if (e?.code !== "ERR_MODULE_NOT_FOUND") throw e;
  skip = "dcmjs is not installed in tests/dicom_js (scripts/setup.sh test installs it)";
}

const gate = process.env.ORBELIN_GATE ?? "build/release/tools/orbelin-gate";
const samples = process.env.ORBELIN_SAMPLES ?? "samples";

// A naturalized sequence is an array; be lenient about a lone item.
const items = (s) => (s === undefined ? [] : Array.isArray(s) ? s : [s]);
const concept = (item) => items(item.ConceptNameCodeSequence)[0]?.CodeValue;

function* walk(item) {
  for (const child of items(item.ContentSequence)) {
    yield child;
    yield* walk(child);
  }
}

// Frame number -> { x, y, score } from each gate score measurement.
function measuredGates(report) {
  const gates = new Map();
  for (const num of walk(report)) {
    if (num.ValueType !== "NUM" || concept(num) !== "GATE-SCORE") continue;
    const score = Number(items(num.MeasuredValueSequence)[0].NumericValue);
    const point = items(num.ContentSequence).find((c) => c.ValueType === "SCOORD");
    assert.equal(point.RelationshipType, "INFERRED FROM");
    assert.equal(point.GraphicType, "POINT");
    const image = items(point.ContentSequence).find((c) => c.ValueType === "IMAGE");
    const frame = Number(items(items(image.ReferencedSOPSequence)[0].ReferencedFrameNumber)[0]);
    const [column, row] = point.GraphicData;
    gates.set(frame, { x: Math.floor(column), y: Math.floor(row), score });
  }
  return gates;
}

test("the report's gate points and scores are the ones the tool printed", { skip }, () => {
  const dir = mkdtempSync(path.join(tmpdir(), "orbelin-sr-"));
  try {
    const sr = path.join(dir, "loop.sr.dcm");
    const loop = path.join(samples, "cine", "loop.dcm");
    const out = execFileSync(gate, ["--cine", loop, path.join(samples, "cine", "labels"), "--sr", sr], {
      encoding: "utf8",
      stdio: ["ignore", "pipe", "ignore"],
    });
    const lines = out.trim().split("\n").map((l) => JSON.parse(l)).filter((l) => "frame" in l);
    const bytes = readFileSync(sr);
    const message = dcmjs.data.DicomMessage.readFile(
      bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength),
    );
    const report = dcmjs.data.DicomMetaDictionary.naturalizeDataset(message.dict);
    assert.equal(concept(report), "126000"); // Imaging Measurement Report

    const gates = measuredGates(report);
    const placed = lines.filter((l) => l.placed);
    assert.equal(placed.length, 14);
    assert.deepEqual([...gates.keys()].sort((a, b) => a - b), placed.map((l) => l.frame));
    for (const l of placed) assert.deepEqual(gates.get(l.frame), { x: l.x, y: l.y, score: l.score });

    // The source is the evidence the report rests on.
    const source = dcmjs.data.DicomMetaDictionary.naturalizeDataset(
      dcmjs.data.DicomMessage.readFile(new Uint8Array(readFileSync(loop)).buffer).dict,
    );
    const evidence = items(items(report.CurrentRequestedProcedureEvidenceSequence)[0].ReferencedSeriesSequence)[0];
    assert.equal(items(evidence.ReferencedSOPSequence)[0].ReferencedSOPInstanceUID, source.SOPInstanceUID);
    assert.equal(report.StudyInstanceUID, source.StudyInstanceUID);
    assert.notEqual(report.SeriesInstanceUID, source.SeriesInstanceUID);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
