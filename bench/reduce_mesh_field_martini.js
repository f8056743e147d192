// The hand comparison for bench_reduce_mesh_field: @mapbox/martini on the same fields, dumped by
// the benchmark with QUARVEL_BENCH_DUMP=<folder>. Not run by CI (it needs the npm registry):
//   npm install --prefix /tmp/martini @mapbox/martini
//   NODE_PATH=/tmp/martini/node_modules node bench/reduce_mesh_field_martini.js <folder> [errors...]
// Martini wants a (2^k + 1)² grid: each field is padded by repeating its last row and column.
// Reported per field and error: milliseconds (best of 3, tile and mesh) and triangle count.
'use strict';
const fs = require('fs');
const path = require('path');
const Martini = require('@mapbox/martini');

const folder = process.argv[2];
const errors = process.argv.length > 3 ? process.argv.slice(3).map(Number) : [0.001, 0.02, 0.1];

for (const name of fs.readdirSync(folder).filter((f) => f.endsWith('.f32')).sort()) {
  const bytes = fs.readFileSync(path.join(folder, name));
  const field = new Float32Array(bytes.buffer, bytes.byteOffset, bytes.length / 4);
  const side = Math.round(Math.sqrt(field.length));
  let size = 2;
  while (size + 1 < side) size *= 2;
  const grid = size + 1;
  const terrain = new Float32Array(grid * grid);
  for (let y = 0; y < grid; ++y) {
    const fy = Math.min(y, side - 1);
    for (let x = 0; x < grid; ++x) terrain[y * grid + x] = field[fy * side + Math.min(x, side - 1)];
  }
  const martini = new Martini(grid);
  for (const error of errors) {
    let best = Infinity;
    let triangles = 0;
    for (let run = 0; run < 3; ++run) {
      const start = process.hrtime.bigint();
      const tile = martini.createTile(terrain);
      const mesh = tile.getMesh(error);
      best = Math.min(best, Number(process.hrtime.bigint() - start) / 1e6);
      triangles = mesh.triangles.length / 3;
    }
    console.log(`${name} side ${side} grid ${grid} error ${error}: ${best.toFixed(1)} ms, ${triangles} triangles`);
  }
}
