#pragma once
// The speech codec's lapped transform: 128 coefficients per block of 128 new samples
// over a 256-sample window, the other half carried as 64 folded values.
#include "sound/SpeechTables.h"

// The orthonormal type-IV cosine transform of 128 values in place, through a
// 64-point complex FFT; it is its own inverse.
void SpeechDctIV(float* values);

// Encoder side: windows and folds the 128 new samples with the folded half of the
// previous block (state), transforms, and leaves the folded new half in state.
void SpeechForwardBlock(const float* samples, float* state, float* coefficients);

// Decoder side: transforms back, overlap-adds with the previous block's half (state)
// and keeps this block's half in state. The output lags the encoder's input by 128.
void SpeechInverseBlock(const float* coefficients, float* state, float* samples);
