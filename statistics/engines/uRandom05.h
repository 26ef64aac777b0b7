#pragma once
// The statistics program's random numbers.
//
// Mrg32k5aUniform: L'Ecuyer's combined multiple recursive generator
// MRG32k5a, run in extended precision on a state of ten long double values.
// The state holds whole numbers only until the first RandomizeMrg; after it
// the values are fractional and the recurrences run on them as they are, so
// only the 64-bit-mantissa extended type reproduces the sequence.
//
// ShuffleIntVector: a Fisher-Yates shuffle driven by a 32-bit linear
// congruential generator that is never seeded (it starts from 0 at program
// start and continues from one test to the next).
//
// Both states are process-wide and used from the calling thread only.
#include <cstdint>
#include <functional>

#include "uMatToolsDynSingle33.h"

// The next deviate, strictly between 0 and 1.
long double Mrg32k5aUniform();
// Re-seeds the ten state values: each becomes a fresh deviate times the
// millisecond tick count, read afresh for each value.
void RandomizeMrg();
// All ten state values 12345 (the state at program start).
void ResetMrgState();
// Permutes the items in place; vectors of fewer than 2 items are left alone
// and do not advance the generator.
void ShuffleIntVector(TIntVector& items);

// The state of the shuffling generator; 0 at program start. Tests reset it.
uint32_t ShuffleState();
void SetShuffleState(uint32_t state);

// Milliseconds since system start, unsigned 32-bit, wrapping at 2^32.
uint32_t TickCountMs();
// Replaces the tick counter (tests fix it); an empty function restores the
// system's.
void SetTickSource(std::function<uint32_t()> source);
