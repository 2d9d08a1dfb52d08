// Writes tests/vm/NodeRowsTest.cpp: expected results of number formats, integer radix texts,
// array methods and date components, as a standard script engine computes them, only where
// the machine's rules match the standard (no toPrecision below 1e-6, no toFixed from 1e21,
// no radix texts above 2^53, no negative search starts past the length, no sort ties, no
// setters in the hours a daylight change skips or repeats).
// Not run by the build or CI:
//   node tests/vm/node-rows.js > tests/vm/NodeRowsTest.cpp
'use strict';
const { execFileSync } = require('child_process');

const q = (s) => JSON.stringify(s);
const num = (x) => (Object.is(x, -0) ? '-0.0' : Number.isNaN(x) ? 'NAN' : String(x) + (Number.isInteger(x) && Math.abs(x) < 1e21 ? '.0' : ''));
const out = [];
const emit = (line) => out.push(line);

// ---- Number formats and radix texts ----
const values = [0, 1, -1, 0.5, 1.5, 2.5, 1.005, 123.456, -0.000123, 1234.5678, 1e20, 9.995, 0.1, 1 / 3, 2 / 3,
                123456789.123, 0.000001, 5e-7, -2.5, 99.99];
const formats = [];
for (const v of values) {
  for (const d of [0, 1, 2, 5, 10, 20]) formats.push(['kFixed', v, d, v.toFixed(d)]);
  for (const d of [0, 1, 3, 10, 20]) formats.push(['kExponential', v, d, v.toExponential(d)]);
  for (const d of [1, 2, 5, 10, 21]) {
    const text = v.toPrecision(d);
    if (text.includes('e-')) continue;  // the machine keeps small numbers positional
    formats.push(['kPrecision', v, d, text]);
  }
}
const radixValues = [0, 1, 7, 255, -255, 4294967295, 2 ** 53, 123456789, -(2 ** 31), 1e15 + 1];
const radices = [];
for (const v of radixValues) for (const r of [2, 3, 8, 16, 36]) radices.push([v, r, v.toString(r)]);

// ---- Array methods: distinct values, so that no sort has ties ----
const arrays = [];
const show = (a) => Array.from({ length: a.length }, (_, i) => (i in a ? String(a[i]) : '_')).join(',');
const base = [5, 1, 4, 10, 3, 22, 9];
const cases = [
  ['sort', [], (a) => a.sort()],
  ['sort', ['numeric'], (a) => a.sort((x, y) => x - y)],
  ['sort', ['descending numeric'], (a) => a.sort((x, y) => y - x)],
  ['splice', [2], (a) => a.splice(2)],
  ['splice', [1, 2], (a) => a.splice(1, 2)],
  ['splice', [-3, 1, 7, 8], (a) => a.splice(-3, 1, 7, 8)],
  ['splice', [0, 0, 99], (a) => a.splice(0, 0, 99)],
  ['splice', [10, 2], (a) => a.splice(10, 2)],
  ['splice', [-20, 1], (a) => a.splice(-20, 1)],
  ['splice', [3, -1], (a) => a.splice(3, -1)],
  ['indexOf', [4], (a) => a.indexOf(4)],
  ['indexOf', [4, 3], (a) => a.indexOf(4, 3)],
  ['indexOf', [9, -1], (a) => a.indexOf(9, -1)],
  ['indexOf', [77], (a) => a.indexOf(77)],
  ['lastIndexOf', [5, 0], (a) => a.lastIndexOf(5, 0)],
  ['lastIndexOf', [22, -3], (a) => a.lastIndexOf(22, -3)],
  ['join', [], (a) => a.join()],
  ['join', [' + '], (a) => a.join(' + ')],
  ['slice', [2], (a) => a.slice(2)],
  ['slice', [1, -2], (a) => a.slice(1, -2)],
  ['slice', [-2, 100], (a) => a.slice(-2, 100)],
  ['slice', [4, 2], (a) => a.slice(4, 2)],
  ['concat', [[1, 2], 3], (a) => a.concat([1, 2], 3)],
];
for (const [name, args, f] of cases) {
  const a = base.slice();
  const r = f(a);
  arrays.push([name, args, Array.isArray(r) ? '[' + show(r) + ']' : String(r), show(a)]);
}

// ---- Dates in three zones, 1996 to 2030 ----
const zones = { UTC: 'kUtc', 'Etc/GMT-1': 'kOneHourEast', 'Europe/Berlin': 'kEurope' };
const times = [];
for (const y of [1996, 2003, 2010, 2017, 2024, 2030])
  for (const m of [0, 3, 6, 10]) for (const h of [1, 23]) times.push(Date.UTC(y, m, (y * 7 + m * 3) % 28 + 1, h, 17, 5, 250));
// The transition days of 2007 in central Europe, either side of the change: read only, since
// a local time in the hour the change skips or repeats is resolved by the older rule
// (UTC(t) = t - LocalTZA - DaylightSavingTA(t - LocalTZA)), which engines no longer follow.
const gridCount = times.length;
times.push(Date.UTC(2007, 2, 25, 0, 59, 59, 999), Date.UTC(2007, 2, 25, 1), Date.UTC(2007, 9, 28, 0, 59, 59, 999),
           Date.UTC(2007, 9, 28, 1));
const perZone = {};
for (const zone of Object.keys(zones)) {
  perZone[zone] = JSON.parse(execFileSync(process.execPath, ['-e', `
    const times = ${JSON.stringify(times)};
    const rows = [];
    for (const [n, t] of times.entries()) {
      const d = new Date(t);
      rows.push(['get', t, [d.getFullYear(), d.getMonth(), d.getDate(), d.getDay(), d.getHours(), d.getMinutes(),
                            d.getSeconds(), d.getMilliseconds(), d.getTimezoneOffset()]]);
      const setters = [['setMonth', 2, [5]], ['setDate', 3, [31]], ['setHours', 4, [2, 30]], ['setMinutes', 5, [0, 0, 0]],
                       ['setFullYear', 1, [2010, 6, 15]], ['setUTCHours', -4, [12]], ['setUTCDate', -3, [1]]];
      for (const [name, index, args] of n % 3 || n >= ${gridCount} ? [] : setters) {
        const e = new Date(t);
        rows.push(['set', t, index, args, e[name](...args)]);
      }
    }
    for (const parts of [[1996, 0, 1], [2007, 1, 20, 13, 30], [2030, 11, 31, 23, 59, 59, 999], [2000, 14, 1], [2001, -1, 31]])
      rows.push(['local', parts, new Date(...parts).getTime()]);
    process.stdout.write(JSON.stringify(rows));
  `], { env: { ...process.env, TZ: zone } }).toString());
}
const utcRows = [[1996, 0, 1], [2007, 1, 20, 13, 30], [2030, 11, 31, 23, 59, 59, 999], [2000, 14, 1], [2001, -1, 31, 25, 61]]
  .map((p) => [p, Date.UTC(...p)]);

// ---- The test source ----
emit('// Generated by tests/vm/node-rows.js from a standard script engine; do not edit by hand.');
emit('// Each row is a case where the machine must give what the standard defines.');
emit('#include <gtest/gtest.h>');
emit('');
emit('#include <cmath>');
emit('#include <string>');
emit('#include <vector>');
emit('');
emit('#include "NodeRowsFixture.h"');
emit('');
emit('namespace qvx {');
emit('namespace {');
emit('');
emit('using namespace zonetest;');
emit('');
emit('const FormatRow kFormatRows[] = {');
for (const [form, v, d, text] of formats) emit(`    {${form}, ${num(v)}, ${d}, ${q(text)}},`);
emit('};');
emit('');
emit('const RadixRow kRadixRows[] = {');
for (const [v, r, text] of radices) emit(`    {${num(v)}, ${r}, ${q(text)}},`);
emit('};');
emit('');
emit('const ArrayRow kArrayRows[] = {');
for (const [name, args, result, after] of arrays) {
  const a = args.map((x) => (typeof x === 'string' ? q(x) : Array.isArray(x) ? q('[' + x.join(',') + ']') : q(String(x))));
  emit(`    {${q(name)}, {${a.join(', ')}}, ${q(result)}, ${q(after)}},`);
}
emit('};');
emit('');
emit('const DateRow kDateRows[] = {');
for (const zone of Object.keys(zones)) {
  for (const row of perZone[zone]) {
    if (row[0] === 'get') emit(`    {&${zones[zone]}, ${num(row[1])}, kGet, 0, {${row[2].map(num).join(', ')}}, 0},`);
    else if (row[0] === 'set') emit(`    {&${zones[zone]}, ${num(row[1])}, kSet, ${row[2]}, {${row[3].map(num).join(', ')}}, ${num(row[4])}},`);
    else emit(`    {&${zones[zone]}, 0, kLocal, 0, {${row[1].map(num).join(', ')}}, ${num(row[2])}},`);
  }
}
for (const [parts, t] of utcRows) emit(`    {&kUtc, 0, kUtcComponents, 0, {${parts.map(num).join(', ')}}, ${num(t)}},`);
emit('};');
emit('');
emit('TEST_F(NodeRowsTest, NumberFormats) { CheckFormats(kFormatRows); }');
emit('TEST_F(NodeRowsTest, IntegerRadixTexts) { CheckRadixTexts(kRadixRows); }');
emit('TEST_F(NodeRowsTest, ArrayMethods) { CheckArrays(kArrayRows); }');
emit('TEST_F(NodeRowsTest, DatesInThreeZones) { CheckDates(kDateRows); }');
emit('');
emit('}  // namespace');
emit('}  // namespace qvx');
process.stdout.write(out.join('\n') + '\n');
