// The selector of a build for a processor family without kernels of its own
// here: the portable kernel serves.
#include "digest/kernels.h"

int FamilyKernels(DigestKernel*) { return 0; }
int FamilyLaneKernels(LaneKernel*) { return 0; }
