// What the digest files share with each other and with their tests and
// benchmarks: the engines' inner operations and the choice of the kernel.
// Nothing outside src/digest, tests/ and bench/ includes it.
#ifndef SLICESUM_DIGEST_INTERNAL_H
#define SLICESUM_DIGEST_INTERNAL_H

#include <cstdint>

#include "digest/kernels.h"
#include "digest/md5.h"
#include "digest/sha1.h"

// Compresses size / 64 whole blocks (size a positive multiple of 64) where they
// lie and returns data + size.
const uint8_t* Md5Body(Md5Context* context, const uint8_t* data, uint32_t size);

// Adds size bytes to the counters; returns the bytes that were waiting in
// buffer before (Md5Update's "used").
uint32_t Md5CountBytes(Md5Context* context, uint32_t size);

// Compresses one 64-byte block, at any address, into state, through the
// active kernel: every kernel leaves the same state and the same
// sha1_schedule.
void Sha1Transform(uint32_t state[5], const uint8_t block[64]);

// Adds length bytes to the bit counter; returns the bytes that were waiting
// in buffer before.
uint32_t Sha1CountBytes(Sha1Context* context, uint32_t length);

// The compression's message-schedule window, shared by every context (so the
// engine serves one thread at a time). After a compression slot k holds
// schedule word 64 + k; after Sha1Final it is all zero.
extern uint32_t sha1_schedule[16];

// The kernels of this build (kernels.h): every kernel of its family, best
// first, then the portable one. The first the processor can run is chosen
// at the first compression; tests and benchmarks may choose another by
// name, which returns false, and changes nothing, for a name this build
// does not have or a kernel this processor cannot run.
int DigestKernelCount();
const DigestKernel& DigestKernelAt(int index);
bool DigestSelectKernel(const char* name);
const DigestKernel& DigestActiveKernel();
// The lane kernels alike (kernels.h): the family's, best first, then the
// portable one.
int DigestLaneKernelCount();
const LaneKernel& DigestLaneKernelAt(int index);
bool DigestSelectLaneKernel(const char* name);
const LaneKernel& DigestActiveLaneKernel();

#endif
