#!/usr/bin/env node
// Serves the web viewer's ready-built files (the dist/ folder of the npm
// package @ohif/app) on the loopback, with a configuration of its own that
// reads the studies from an archive's DICOMweb service, and passes the
// viewer's DICOMweb requests on to that service. Viewer and studies then come
// from one origin, so the browser asks no cross-origin questions and the
// archive needs no cross-origin settings.
//
//   node scripts/viewer_server.mjs --dist DIR --dicomweb http://127.0.0.1:PORT/dicom-web/
//                                  [--port N] [--no-prompts]
//
// Prints "viewer: http://127.0.0.1:PORT/" once it listens (port 0, the
// default, takes a free one), then serves until SIGTERM or SIGINT.
// --no-prompts makes the viewer load a report or a segmentation shown in a
// viewport without asking first (the browser test's setting).
import { createReadStream, realpathSync, statSync } from "node:fs";
import http from "node:http";
import path from "node:path";
import { parseArgs } from "node:util";

const { values: options } = parseArgs({
  options: {
    dist: { type: "string" },
    dicomweb: { type: "string" },
    port: { type: "string", default: "0" },
    "no-prompts": { type: "boolean", default: false },
  },
});
if (!options.dist || !options.dicomweb) {
  console.error("usage: viewer_server.mjs --dist DIR --dicomweb URL [--port N] [--no-prompts]");
  process.exit(2);
}
const dist = realpathSync(options.dist);
const upstream = new URL(options.dicomweb.endsWith("/") ? options.dicomweb : options.dicomweb + "/");
if (upstream.protocol !== "http:") {
  console.error("viewer_server: --dicomweb must be an http:// address");
  process.exit(2);
}
// The viewer asks for studies under this path of its own origin.
const dicomwebPath = "/dicom-web/";
// A request that the archive has not answered by then is answered 504.
const upstreamSeconds = 120;

const types = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".mjs": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json",
  ".wasm": "application/wasm",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".ico": "image/x-icon",
  ".woff2": "font/woff2",
  ".map": "application/json",
};

// The viewer's configuration: one DICOMweb data source, this origin's
// dicomwebPath, in the layout of the package's own dist/app-config.js.
function appConfig() {
  const source = {
    friendlyName: "orbelin archive",
    name: "orbelin",
    wadoUriRoot: "/wado",
    qidoRoot: dicomwebPath.slice(0, -1),
    wadoRoot: dicomwebPath.slice(0, -1),
    qidoSupportsIncludeField: false,
    supportsReject: false,
    imageRendering: "wadors",
    thumbnailRendering: "wadors",
    enableStudyLazyLoad: true,
    supportsFuzzyMatching: false,
    supportsWildcard: true,
    staticWado: false,
    singlepart: "bulkdata,video",
    omitQuotationForMultipartRequest: true,
    bulkDataURI: { enabled: true, relativeResolution: "studies" },
  };
  const config = {
    routerBasename: null,
    extensions: [],
    modes: [],
    showStudyList: true,
    maxNumberOfWebWorkers: 2,
    showWarningMessageForCrossOrigin: false,
    showCPUFallbackMessage: true,
    showLoadingIndicator: true,
    strictZSpacingForVolumeViewport: true,
    maxNumRequests: { interaction: 100, thumbnail: 5, prefetch: 10 },
    showErrorDetails: "always",
    disableConfirmationPrompts: options["no-prompts"],
    defaultDataSourceName: "orbelin",
    dataSources: [
      {
        namespace: "@ohif/extension-default.dataSourcesModule.dicomweb",
        sourceName: "orbelin",
        configuration: source,
      },
    ],
  };
  return `window.config = ${JSON.stringify(config, null, 2)};\n`;
}

function send(response, status, text) {
  response.writeHead(status, { "Content-Type": "text/plain; charset=utf-8" });
  response.end(text);
}

// Headers every answer carries: the viewer's decoders use SharedArrayBuffer,
// which the browser allows only to a cross-origin isolated page.
function isolation(response) {
  response.setHeader("Cross-Origin-Opener-Policy", "same-origin");
  response.setHeader("Cross-Origin-Embedder-Policy", "require-corp");
}

// A file of dist/, or the viewer's page for any route of its own (a path
// without an extension); nothing outside dist/.
function serveFile(request, response, pathname) {
  if (request.method !== "GET" && request.method !== "HEAD") return send(response, 405, "method not allowed\n");
  if (pathname === "/app-config.js") {
    response.writeHead(200, { "Content-Type": types[".js"], "Cache-Control": "no-store" });
    return response.end(request.method === "HEAD" ? undefined : appConfig());
  }
  let file = path.join(dist, path.normalize(decodeURIComponent(pathname)));
  if (file !== dist && !file.startsWith(dist + path.sep)) return send(response, 403, "forbidden\n");
  let stat = null;
  try {
    stat = statSync(file);
  } catch {
    stat = null;
  }
  if (!stat || !stat.isFile()) {
    if (path.extname(pathname) !== "") return send(response, 404, "not found\n");
    file = path.join(dist, "index.html");
    stat = statSync(file);
  }
  response.writeHead(200, {
    "Content-Type": types[path.extname(file)] ?? "application/octet-stream",
    "Content-Length": stat.size,
  });
  if (request.method === "HEAD") return response.end();
  createReadStream(file).pipe(response);
}

// A DICOMweb request, passed on to the archive as it came, its Host too:
// the archive writes the addresses of bulk data with it, which then lead
// back here.
function proxy(request, response, url) {
  const target = new URL(url.pathname.slice(dicomwebPath.length) + url.search, upstream);
  const options = { method: request.method, headers: request.headers, timeout: upstreamSeconds * 1000 };
  const outgoing = http.request(target, options, (answer) => {
    response.writeHead(answer.statusCode ?? 502, answer.headers);
    answer.pipe(response);
  });
  outgoing.on("timeout", () => outgoing.destroy(new Error("the archive did not answer in time")));
  outgoing.on("error", (error) => {
    if (!response.headersSent) send(response, 502, `the archive: ${error.message}\n`);
    else response.destroy();
  });
  request.pipe(outgoing);
}

const server = http.createServer((request, response) => {
  isolation(response);
  let url;
  try {
    url = new URL(request.url ?? "/", "http://viewer");
  } catch {
    return send(response, 400, "bad request\n");
  }
  try {
    if (url.pathname.startsWith(dicomwebPath)) return proxy(request, response, url);
    return serveFile(request, response, url.pathname);
  } catch (error) {
    if (!response.headersSent) send(response, 500, `${error.message}\n`);
  }
});

server.listen(Number(options.port), "127.0.0.1", () => {
  console.log(`viewer: http://127.0.0.1:${server.address().port}/`);
});
for (const signal of ["SIGTERM", "SIGINT"]) {
  process.on(signal, () => {
    server.close();
    server.closeAllConnections();
    process.exit(0);
  });
}
