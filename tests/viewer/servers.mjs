// The viewer test's servers, as scripts/run_archive.sh --viewer starts them:
// Orthanc with the archive plugin and Debian's DICOMweb plugin, configured
// by scripts/archive_config.py, and scripts/viewer_server.mjs serving the
// viewer's built files beside it. On the loopback, on free ports, with a
// storage in the folder given; every wait bounded; each stopped by its
// process id.
import { spawn, execFileSync } from "node:child_process";
import { mkdirSync, openSync, closeSync, readFileSync } from "node:fs";
import path from "node:path";

const root = path.resolve(import.meta.dirname, "..", "..");
const startSeconds = 60;
const stopSeconds = 30;

export const viewerDist = path.join(root, "tests", "viewer", "node_modules", "@ohif", "app", "dist");

export async function until(what, seconds, probe) {
  const deadline = Date.now() + seconds * 1000;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`${what}: not within ${seconds} s`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// A child in a process group of its own, its output in `log`.
function start(command, args, log) {
  const fd = openSync(log, "w");
  try {
    return spawn(command, args, { detached: true, stdio: ["ignore", fd, fd] });
  } finally {
    closeSync(fd);
  }
}

async function stop(child) {
  if (!child || child.exitCode !== null || child.signalCode !== null) return;
  const exited = new Promise((resolve) => child.once("exit", resolve));
  child.kill("SIGTERM");
  const timer = new Promise((resolve) => setTimeout(() => resolve("timeout"), stopSeconds * 1000));
  if ((await Promise.race([exited, timer])) === "timeout") {
    child.kill("SIGKILL");
    await exited;
    throw new Error(`${child.spawnfile} did not stop within ${stopSeconds} s`);
  }
}

const tail = (file) => readFileSync(file, "utf8").slice(-3000);

export async function startArchiveAndViewer(plugin, folder) {
  const storage = path.join(folder, "storage");
  mkdirSync(storage, { recursive: true });
  const config = path.join(folder, "orthanc.json");
  const [httpPort] = execFileSync("/usr/bin/python3", [
    path.join(root, "scripts", "archive_config.py"), "--plugin", plugin, "--storage", storage, "--out", config, "--viewer",
  ], { encoding: "utf8" }).trim().split(" ");
  const archive = `http://127.0.0.1:${httpPort}`;
  const servers = { archive, logs: { orthanc: path.join(folder, "orthanc.log"), viewer: path.join(folder, "viewer.log") } };
  servers.stop = async () => {
    await stop(servers.viewerProcess);
    await stop(servers.orthanc);
  };
  try {
    servers.orthanc = start("/usr/sbin/Orthanc", [config], servers.logs.orthanc);
    await until("Orthanc answering", startSeconds, async () => {
      if (servers.orthanc.exitCode !== null) throw new Error(`Orthanc stopped while starting:\n${tail(servers.logs.orthanc)}`);
      return fetch(`${archive}/orbelin/status`).then((r) => r.ok, () => false);
    });
    servers.viewerProcess = start(process.execPath, [
      path.join(root, "scripts", "viewer_server.mjs"), "--dist", viewerDist, "--dicomweb", `${archive}/dicom-web/`, "--no-prompts",
    ], servers.logs.viewer);
    servers.viewer = await until("the viewer's server listening", startSeconds, () => {
      if (servers.viewerProcess.exitCode !== null) throw new Error(`the viewer's server stopped:\n${tail(servers.logs.viewer)}`);
      return readFileSync(servers.logs.viewer, "utf8").match(/^viewer: (\S+)$/m)?.[1];
    });
    return servers;
  } catch (error) {
    await servers.stop();
    throw error;
  }
}
