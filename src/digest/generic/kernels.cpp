// The selector of a build for a processor family without kernels of its own
// here: the portable kernels serve.
#include "digest/kernels.h"

bool SelectProcessorKernels(DigestKernels*) { return false; }
