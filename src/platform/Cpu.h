#pragma once
// Processor feature checks, made once per process.

// True when the processor reports SSE (CPUID feature bit 25) and a trial SSE
// instruction runs without a fault. A Cyrix processor of family 5 model 2 reports none.
bool HasSse();

// True when the processor reports SSE2 (CPUID feature bit 26) and a trial SSE2
// instruction runs without a fault.
bool HasSse2();
