// Computes the rows of StringNativesTest.MethodsAgreeWithEcma262Rows with Node.js, once,
// by hand: `node tests/vm/node/string_rows.js > rows.txt`, then paste. Never run by the
// build or CI. Only calls whose results ECMA-262 (3rd edition) defines the way this
// machine does are listed: no substr with a negative count, no "$" in a text replacement,
// no empty-matching split, no localeCompare, no case mapping beyond ASCII.
"use strict";

const calls = [
  ["abcdef", "charAt", [0]], ["abcdef", "charAt", [5]], ["abcdef", "charAt", [6]], ["abcdef", "charAt", [-1]],
  ["abcdef", "charAt", [2.7]], ["abcdef", "charCodeAt", [1]], ["abcdef", "charCodeAt", [6]],
  ["abcdef", "charCodeAt", [-0.5]], ["abcabc", "indexOf", ["c"]], ["abcabc", "indexOf", ["c", 3]],
  ["abcabc", "indexOf", ["c", 6]], ["abcabc", "indexOf", ["", 4]], ["abcabc", "indexOf", ["", 99]],
  ["abcabc", "indexOf", ["bca", -5]], ["abcabc", "indexOf", ["cab", 3]], ["abcabc", "lastIndexOf", ["c"]],
  ["abcabc", "lastIndexOf", ["c", 4]], ["abcabc", "lastIndexOf", ["c", 2]], ["abcabc", "lastIndexOf", ["c", 1]],
  ["abcabc", "lastIndexOf", ["abc", 99]], ["abcabc", "lastIndexOf", ["", 2]], ["abcabc", "lastIndexOf", ["x"]],
  ["abcdef", "substring", [1, 4]], ["abcdef", "substring", [4, 1]], ["abcdef", "substring", [-2, 99]],
  ["abcdef", "substring", [3]], ["abcdef", "substring", [2.9, 4.2]], ["abcdef", "slice", [1, 4]],
  ["abcdef", "slice", [-4, -1]], ["abcdef", "slice", [4, 1]], ["abcdef", "slice", [-99, 2]],
  ["abcdef", "slice", [2]], ["abcdef", "slice", [-2]], ["abcdef", "substr", [1, 3]], ["abcdef", "substr", [-3, 2]],
  ["abcdef", "substr", [4, 99]], ["abcdef", "substr", [3]], ["abcdef", "substr", [-99, 2]],
  ["abcdef", "substr", [9, 2]], ["Mixed Case 123", "toUpperCase", []], ["Mixed Case 123", "toLowerCase", []],
  ["banana", "replace", ["an", "[]"]], ["banana", "replace", ["nab", "x"]],
  ["banana", "replace", [/an/g, "<$&>"]], ["banana", "replace", [/(a)(n)/, "$2$1"]],
  ["banana", "replace", [/a/g, "$$"]], ["banana", "replace", [/n/, "[$`|$']"]],
  ["2007-02-20", "replace", [/(\d+)-(\d+)-(\d+)/, "$3.$2.$1"]], ["aaa", "replace", [/a/, "b"]],
  ["a,b,,c", "split", [","]], ["a,b,,c", "split", [",", 3]], ["a, b,c", "split", [/,\s*/]],
  ["a1b2c3", "split", [/\d/]], ["a1b2c3", "split", [/(\d)/]], ["a1b2c3", "split", [/(\d)/, 4]],
  ["abc", "split", ["abc"]], ["abc", "split", [""]], ["one two", "split", [" ", 1]],
  ["a1b22c333", "match", [/\d+/g]], ["a1b22c333", "match", [/(\d)(\d)/]], ["abc", "match", [/\d/g]],
  ["abc", "search", [/c/]], ["abc", "search", [/x/]], ["ab", "concat", ["cd", 1, null]],
];

function literal(s) {
  return '"' + String(s).replace(/\\/g, "\\\\").replace(/"/g, '\\"').replace(/\n/g, "\\n") + '"';
}
function argument(a) {
  if (a instanceof RegExp) return "Re(" + literal(a.source) + ", " + literal(a.flags) + ")";
  if (typeof a === "number") return "Num(" + a + ")";
  if (a === null) return "kNullArg";
  return "Str(" + literal(a) + ")";
}
function shown(v) {
  if (Array.isArray(v)) return "[" + v.map(e => (typeof e === "string" ? JSON.stringify(e) : String(e))).join(",") + "]";
  if (v === null) return "<null>";
  return String(v);
}
for (const [receiver, method, args] of calls) {
  const result = String.prototype[method].apply(receiver, args);
  console.log(`        {${literal(receiver)}, ${literal(method)}, {${args.map(argument).join(", ")}}, ${literal(shown(result))}},`);
}
