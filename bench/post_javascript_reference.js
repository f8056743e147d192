// Node.js running a post over the calls of bench/post_javascript.cpp, best of three, CPU time:
// node bench/post_javascript_reference.js resources/posts/basic-gcode.post
// Two ways: in a vm context with the host's globals on a sandbox object, and in Node's own global
// scope. V8 reaches the sandbox's globals through interceptors, which makes the first about half as
// fast as the second; the second is the upper bound of a script engine on these calls.
const fs = require("fs"), vm = require("vm"), crypto = require("crypto");
const script = fs.readFileSync(process.argv[2], "utf8");
const moves = Number(process.env.QUARVEL_BENCH_MOVES || 1000000);
// The host's calls: rapids with three coordinates, cuts with the feed rate.
const stream = `
  onOpen();
  for (let i = 0; i < ${moves}; ++i) {
    const x = (i % 400) * 0.25, y = Math.floor(i / 400) * 0.5, z = -1.0 - 0.5 * Math.sin(i * 0.01);
    if (i % 10 === 0) onRapid(x, y, 5.0); else onLinear(x, y, z, 1000);
  }
  onClose();`;

function measure(name, run) {
  let best = Infinity, text = "";
  for (let round = 0; round < 3; ++round) {
    const start = process.cpuUsage();
    text = run();
    const used = process.cpuUsage(start);
    best = Math.min(best, (used.user + used.system) / 1e6);
  }
  const sha = crypto.createHash("sha256").update(text).digest("hex");
  console.log(`node ${name}: ${moves} moves in ${(best * 1000).toFixed(0)} ms CPU, ` +
              `${(moves / best / 1e3).toFixed(1)} k moves/s, ${(text.length / 1e6).toFixed(1)} MB, sha256 ${sha}`);
}

function host(out) {
  return {
    writeLn: (...a) => { const t = String(a[a.length - 1]); if (t !== "" && t !== "\n") out.push(t, "\n"); },
    log: () => {},
    toolNumber: 1,
    forceToolChange: false,
  };
}

measure("sandbox", () => {
  const out = [];
  const sandbox = host(out);
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox);
  vm.runInContext(stream, sandbox);
  return out.join("");
});

vm.runInThisContext(script);
const streamInGlobalScope = new vm.Script(stream);
measure("global scope", () => {
  const out = [];
  Object.assign(globalThis, host(out));
  streamInGlobalScope.runInThisContext();
  return out.join("");
});
