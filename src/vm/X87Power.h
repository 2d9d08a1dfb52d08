#pragma once
// Powers of two the way the machine's floating-point unit computes them (fyl2x, f2xm1 and
// fscale under control word 0x27F: double precision, round to nearest, every exception
// masked). Exp and the general case of Pow share these, and compiled code calls the same
// functions, so that interpreted and compiled scripts agree to the last bit.

namespace qvx {

// 2 raised to y × log2(x), for x finite and above 0.
double X87Power(double x, double y);
// 2 raised to x × log2(e), for x finite.
double X87Exp(double x);

}  // namespace qvx
