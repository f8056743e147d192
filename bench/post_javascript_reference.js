// Node.js running resources/posts/basic-gcode.post over the calls of bench/post_javascript.cpp:
// node bench/post_javascript_reference.js resources/posts/basic-gcode.post
const fs = require("fs"), vm = require("vm");
const script = fs.readFileSync(process.argv[2], "utf8");
const moves = 1000000;
let best = Infinity, bytes = 0;
for (let run = 0; run < 3; ++run) {
  let out = [];
  const sandbox = {
    writeLn: (...a) => { const t = String(a[a.length - 1]); if (t !== "" && t !== "\n") out.push(t, "\n"); },
    log: () => {},
    toolNumber: 1,
    forceToolChange: false,
  };
  vm.createContext(sandbox);
  vm.runInContext(script, sandbox);
  const start = process.hrtime.bigint();
  // The host's calls: rapids with three coordinates, cuts with the feed rate.
  vm.runInContext(`
    onOpen();
    for (let i = 0; i < ${moves}; ++i) {
      const x = (i % 400) * 0.25, y = Math.floor(i / 400) * 0.5, z = -1.0 - 0.5 * Math.sin(i * 0.01);
      if (i % 10 === 0) onRapid(x, y, 5.0); else onLinear(x, y, z, 1000);
    }
    onClose();`, sandbox);
  const text = out.join("");
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  bytes = text.length;
  best = Math.min(best, seconds);
}
console.log(`node: ${moves} moves in ${(best * 1000).toFixed(0)} ms, ${(moves / best / 1e6).toFixed(2)} M moves/s, ` +
            `${(bytes / best / 1e6).toFixed(1)} MB/s, ${(bytes / 1e6).toFixed(1)} MB`);
