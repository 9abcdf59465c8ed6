// Each loop and its segmentation stored in the archive, the plugin's report
// and presentation state awaited, and the study opened in the web viewer
// (OHIF, from its npm package's built files) in headless Chromium, as a
// clinician opens it. Checked from the page's state and from screenshots:
// the loop displays; the segmentation loads without an error and draws its
// segments; the report's measurements are listed with the report's own
// values; on frames 1 and 2 the gate is drawn at the pixel the command line
// reports (within a pixel, through the viewport's own transform); a frame
// without a gate shows none. The screenshots go to ORBELIN_VIEWER_SHOTS.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";
import { startArchiveAndViewer, until, viewerDist } from "./servers.mjs";

const root = path.resolve(import.meta.dirname, "..", "..");
const plugin = process.env.ORBELIN_ARCHIVE_PLUGIN ?? "";
const gate = process.env.ORBELIN_GATE ?? path.join(root, "build", "release", "tools", "orbelin-gate");
const samples = process.env.ORBELIN_SAMPLES ?? path.join(root, "samples");
const shots = process.env.ORBELIN_VIEWER_SHOTS ?? path.join(root, "build", "viewer-screenshots");
// The apical five-chamber loop (its gates pass every check) and the older
// loop whose beam meets the flow steeply (every gate fails the angle check),
// each with its segmentation; both have two frames without a gate.
const loops = [
  { name: "apical", folder: path.join(samples, "apical", "cine") },
  { name: "steep", folder: path.join(samples, "cine") },
];

// The browser: Chromium found on PATH (or named by ORBELIN_CHROMIUM),
// without the background connections this machine's closed network refuses.
function chromiumPath() {
  if (process.env.ORBELIN_CHROMIUM) return process.env.ORBELIN_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(dir, "chromium");
    if (dir && existsSync(candidate)) return candidate;
  }
  return null;
}
const chromiumFlags = ["--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
  "--disable-component-update", "--disable-sync"];

const skip = !plugin ? `the viewer test is skipped: the archive plugin was not built (${process.env.ORBELIN_ARCHIVE_NOT_BUILT ?? "no ORBELIN_ARCHIVE_PLUGIN"})`
  : !chromiumPath() ? "the viewer test is skipped: no chromium on PATH (scripts/setup.sh test installs it)"
  : !existsSync(viewerDist) ? "the viewer test is skipped: tests/viewer has no npm packages (scripts/setup.sh test installs them)"
  : false;

const seconds = { page: 60, report: 120, load: 60 };

async function json(url, init) {
  const answer = await fetch(url, init);
  if (!answer.ok) throw new Error(`${url}: HTTP ${answer.status}: ${await answer.text()}`);
  return answer.json();
}

async function store(archive, file) {
  return json(`${archive}/instances`, {
    method: "POST", body: readFileSync(file), headers: { "Content-Type": "application/dicom" },
  });
}

// The study's series by modality, once the plugin's report and
// presentation state are there.
async function gatedStudy(archive, study) {
  return until("the plugin's report and presentation state", seconds.report, async () => {
    const series = await json(`${archive}/studies/${study}/series`);
    const modalities = series.map((s) => s.MainDicomTags.Modality).sort();
    return modalities.join() === "PR,SEG,SR,US" ? modalities : null;
  });
}

// Counts of the screenshot's pixels in `box` (page pixels) that pass each
// test, decoded in the page itself: { name: "r g b => boolean" }.
async function countPixels(page, png, box, tests) {
  return page.evaluate(async ({ base64, box, tests }) => {
    const blob = await (await fetch(`data:image/png;base64,${base64}`)).blob();
    const bitmap = await createImageBitmap(blob);
    const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
    const context = canvas.getContext("2d");
    context.drawImage(bitmap, 0, 0);
    const x = Math.max(0, Math.floor(box.x)), y = Math.max(0, Math.floor(box.y));
    const width = Math.min(bitmap.width - x, Math.ceil(box.width)), height = Math.min(bitmap.height - y, Math.ceil(box.height));
    const { data } = context.getImageData(x, y, width, height);
    const passes = Object.fromEntries(Object.entries(tests).map(([name, body]) => [name, new Function("r", "g", "b", `return ${body};`)]));
    const counts = Object.fromEntries(Object.keys(tests).map((name) => [name, 0]));
    for (let i = 0; i < data.length; i += 4)
      for (const [name, pass] of Object.entries(passes)) if (pass(data[i], data[i + 1], data[i + 2])) counts[name] += 1;
    return { ...counts, total: width * height };
  }, { base64: png.toString("base64"), box, tests });
}

const pixelTests = {
  lit: "r > 40 && Math.abs(r - g) < 12 && Math.abs(g - b) < 12", // the loop's grey, not the black around it
  coloured: "Math.max(r, g, b) - Math.min(r, g, b) > 60", // a segment's fill or outline
  yellow: "r > 180 && g > 180 && b < 90", // the viewer's annotation colour
};

const screenshot = (page, name) => page.screenshot({ path: path.join(shots, name) });

// What the page's services say: its display sets, the viewport's image, the
// segmentations and the measurements.
const pageState = () => {
  const s = window.services;
  const cs = window.cornerstone;
  const viewport = cs.getRenderingEngines()[0]?.getViewports()[0];
  return {
    displaySets: s.displaySetService.getActiveDisplaySets().map((d) => ({
      uid: d.displaySetInstanceUID, modality: d.Modality, unsupported: d.unsupported ?? false,
      rehydratable: d.isRehydratable, hydrated: d.isHydrated ?? false,
    })),
    images: viewport?.getImageIds().length ?? 0,
    segmentations: s.segmentationService.getSegmentations().map((g) => ({
      id: g.segmentationId, segments: Object.keys(g.segments ?? {}).map(Number).sort((a, b) => a - b),
    })),
    measurements: s.measurementService.getMeasurements().map((m) => ({
      tool: m.toolName, frame: m.frameNumber, label: m.label,
    })),
  };
};

async function showInViewport(page, modality) {
  await page.evaluate((modality) => {
    const s = window.services;
    const set = s.displaySetService.getActiveDisplaySets().find((d) => d.Modality === modality);
    s.viewportGridService.setDisplaySetsForViewport({
      viewportId: s.viewportGridService.getActiveViewportId(), displaySetInstanceUIDs: [set.displaySetInstanceUID],
    });
  }, modality);
}

// The loop's frame (1-based) in the viewport, rendered; where the viewport
// draws the centre of pixel (x, y) of it, where the viewer's arrows point
// on it (the arrows' tips as drawn, in the SVG layer), each in canvas and
// in image coordinates through the viewport's own transform, and the
// canvas's place on the page.
async function frameGeometry(page, frame, pixel) {
  return page.evaluate(async ({ frame, pixel }) => {
    const cs = window.cornerstone;
    const viewport = cs.getRenderingEngines()[0].getViewports()[0];
    await viewport.setImageIdIndex(frame - 1);
    viewport.render();
    await new Promise((resolve) => setTimeout(resolve, 500));
    const imageId = viewport.getCurrentImageId();
    const toImage = (point) => cs.utilities.worldToImageCoords(imageId, viewport.canvasToWorld(point));
    // Image coordinates have (0, 0) at the top-left corner of the top-left pixel.
    const expected = pixel ? viewport.worldToCanvas(cs.utilities.imageToWorldCoords(imageId, [pixel.x + 0.5, pixel.y + 0.5])) : null;
    const svg = viewport.element.querySelector("svg.svg-layer");
    // An arrow: its shaft and its two barbs share the tip as their end.
    const ends = [...svg.querySelectorAll("line")].map((l) => `${l.getAttribute("x2")},${l.getAttribute("y2")}`);
    const tips = [...new Set(ends)].filter((e) => ends.filter((x) => x === e).length >= 3)
      .map((e) => e.split(",").map(Number));
    const canvas = viewport.element.querySelector("canvas").getBoundingClientRect();
    return {
      frameShown: viewport.getCurrentImageIdIndex() + 1,
      expected, tips, tipsInImage: tips.map(toImage), texts: [...svg.querySelectorAll("text")].map((t) => t.textContent),
      canvas: { x: canvas.x, y: canvas.y, width: canvas.width, height: canvas.height },
    };
  }, { frame, pixel });
}

// What the command line prints for the loop.
function commandLine(loop) {
  const lines = execFileSync(gate, ["--cine", path.join(loop.folder, "loop.dcm"), path.join(loop.folder, "loop.seg.dcm")],
    { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] })
    .trim().split("\n").map((l) => JSON.parse(l)).filter((l) => "frame" in l);
  return { lines, byFrame: new Map(lines.map((l) => [l.frame, l])), placed: lines.filter((l) => l.placed),
    withoutGate: lines.filter((l) => !l.placed).map((l) => l.frame) };
}

// A measurement's text as the viewer shows it says what the command line
// printed for its frame: the score to its three decimals, the depth and the
// angle to theirs (the line has them to 0.01), the method, the way, the checks.
function assertSaysLine(text, l) {
  const said = text.match(/^frame (\d+): score (\S+), depth (\S+) cm, Doppler angle (\S+) deg, method (\S+), (.+); (.+)$/);
  assert.ok(said, `not a gate's text: ${text}`);
  const [, frame, score, depth, angle, method, way, checks] = said;
  const codes = l.warnings.map((w) => w.code.replaceAll("_", " "));
  assert.deepEqual([Number(frame), score, method, way, checks],
    [l.frame, l.score.toFixed(3), l.method, l.way, codes.length ? `checks failed: ${codes.join(", ")}` : "checks passed"]);
  assert.ok(Math.abs(Number(depth) - l.checks.depth_cm) <= 0.011, `depth ${depth} cm, the line's ${l.checks.depth_cm}`);
  assert.ok(Math.abs(Number(angle) - l.checks.beam_flow_angle_deg) <= 0.051,
    `angle ${angle} deg, the line's ${l.checks.beam_flow_angle_deg}`);
}

async function openStudy(browser, servers, study, errors) {
  const { MainDicomTags: { StudyInstanceUID } } = await json(`${servers.archive}/studies/${study}`);
  const page = await browser.newPage({ viewport: { width: 1400, height: 900 } });
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("console", (m) => { if (m.type() === "error") errors.push(m.text()); });
  // A returning user: the first-visit tour and the investigational-use
  // notice already seen.
  await page.addInitScript(() => {
    localStorage.setItem("shownTours", JSON.stringify(["basicViewerTour"]));
    sessionStorage.setItem("investigationalUseDialog", "hidden");
  });
  await page.goto(`${servers.viewer}viewer?StudyInstanceUIDs=${StudyInstanceUID}`);
  await page.waitForFunction(() => window.services?.displaySetService.getActiveDisplaySets().length === 4
    && window.cornerstone?.getRenderingEngines()[0]?.getViewports()[0]?.getImageIds().length > 0,
    null, { timeout: seconds.page * 1000 });
  return page;
}

async function checkLoop(t, page, loop, cli) {
  const shot = (what) => screenshot(page, `viewer-${loop.name}-${what}.png`);
  assert.ok(cli.byFrame.get(1).placed && cli.byFrame.get(2).placed && cli.withoutGate.length > 0);

  await t.test("the loop displays", async () => {
    const state = await page.evaluate(pageState);
    assert.equal(state.images, cli.lines.length);
    const { canvas } = await frameGeometry(page, 1, null);
    const counts = await countPixels(page, await shot("loop"), canvas, pixelTests);
    assert.ok(counts.lit > counts.total / 5, `the loop's pixels: ${JSON.stringify(counts)}`);
    assert.equal(counts.yellow, 0);
  });

  await t.test("the segmentation loads without an error and draws its segments", async () => {
    await showInViewport(page, "SEG");
    const state = await until("the segmentation loaded", seconds.load, async () => {
      const s = await page.evaluate(pageState);
      return s.segmentations.length > 0 && s.segmentations[0].segments.length > 0 ? s : null;
    });
    assert.deepEqual(state.segmentations.map((g) => g.segments), [cli.segments]);
    assert.equal(await page.getByText("Something went wrong").count(), 0);
    // Every segment recommends its colour: the viewer takes it, and has no
    // note on the import (shown while it loads) that it picked one of its own.
    assert.equal(await page.getByText("DICOM SEG import").count(), 0);
    const { canvas } = await frameGeometry(page, 1, null);
    const counts = await countPixels(page, await shot("segmentation"), canvas, pixelTests);
    assert.ok(counts.coloured > 2000, `the segments' pixels: ${JSON.stringify(counts)}`);
  });

  await t.test("the report's measurements are listed with its own values", async () => {
    await showInViewport(page, "SR");
    const state = await until("the report's measurements", seconds.load, async () => {
      const s = await page.evaluate(pageState);
      return s.measurements.length === cli.placed.length ? s : null;
    });
    const report = state.displaySets.find((d) => d.modality === "SR");
    assert.ok(report.rehydratable && report.hydrated);
    assert.deepEqual(state.measurements.map((m) => [m.tool, m.frame]), cli.placed.map((l) => ["ArrowAnnotate", l.frame]));
    state.measurements.forEach((m, i) => assertSaysLine(m.label, cli.placed[i]));
    // In the measurements panel, as listed.
    await page.locator('[data-cy="side-panel-header-right"]').click();
    await page.locator('[data-cy="trackedMeasurements-btn"]').click();
    const rows = page.locator('[data-cy^="measurement-table-row-"] [data-cy="data-row-title"]');
    await until("the measurements panel's rows", seconds.load, async () => (await rows.count()) === cli.placed.length);
    assert.deepEqual(await rows.allInnerTexts(), state.measurements.map((m) => m.label));
    // The presentation state is one this viewer does not read.
    assert.equal(state.displaySets.find((d) => d.modality === "PR").unsupported, true);
  });

  for (const frame of [1, 2]) {
    await t.test(`frame ${frame}'s gate is drawn at the command line's pixel`, async () => {
      const l = cli.byFrame.get(frame);
      const g = await frameGeometry(page, frame, { x: l.x, y: l.y });
      assert.equal(g.frameShown, frame);
      assert.equal(g.tips.length, 1, `the arrows drawn: ${JSON.stringify(g.tips)}`);
      const [[column, row]] = g.tipsInImage;
      assert.ok(Math.hypot(column - (l.x + 0.5), row - (l.y + 0.5)) <= 1,
        `the tip at (${column}, ${row}) in the image, the gate's pixel (${l.x}, ${l.y})`);
      assert.equal(g.texts.length, 1);
      assertSaysLine(g.texts[0], l);
      const near = { x: g.canvas.x + g.expected[0] - 6, y: g.canvas.y + g.expected[1] - 6, width: 12, height: 12 };
      assert.ok((await countPixels(page, await shot(`frame-${frame}`), near, pixelTests)).yellow > 0,
        "no arrow drawn at the gate on the screen");
    });
  }

  await t.test("a frame without a gate shows none", async () => {
    for (const frame of cli.withoutGate) {
      const g = await frameGeometry(page, frame, null);
      assert.equal(g.frameShown, frame);
      assert.deepEqual([g.tips, g.texts], [[], []], `frame ${frame}`);
      const counts = await countPixels(page, await shot(`frame-${frame}`), g.canvas, pixelTests);
      assert.equal(counts.yellow, 0, `frame ${frame}`);
    }
  });
}

test("the gated loops in the web viewer", { skip, timeout: 900_000 }, async (t) => {
  mkdirSync(shots, { recursive: true });
  const folder = mkdtempSync(path.join(tmpdir(), "orbelin-viewer-"));
  const errors = [];
  let servers, browser;
  try {
    servers = await startArchiveAndViewer(plugin, folder);
    browser = await chromium.launch({ executablePath: chromiumPath(), args: chromiumFlags });
    for (const loop of loops) {
      await t.test(`the ${loop.name} loop`, async (t) => {
        const cli = commandLine(loop);
        const { ParentStudy: study } = await store(servers.archive, path.join(loop.folder, "loop.dcm"));
        const { ID: segmentation } = await store(servers.archive, path.join(loop.folder, "loop.seg.dcm"));
        const { SegmentSequence } = await json(`${servers.archive}/instances/${segmentation}/simplified-tags`);
        cli.segments = SegmentSequence.map((s) => Number(s.SegmentNumber));
        await gatedStudy(servers.archive, study);
        const page = await openStudy(browser, servers, study, errors);
        try {
          await checkLoop(t, page, loop, cli);
        } finally {
          await page.close();
        }
      });
    }
    assert.deepEqual(errors, []);
  } catch (error) {
    if (servers) error.message += `\n--- Orthanc's log:\n${readFileSync(servers.logs.orthanc, "utf8").slice(-2000)}`;
    throw error;
  } finally {
    await browser?.close();
    await servers?.stop();
    rmSync(folder, { recursive: true, force: true });
  }
});
