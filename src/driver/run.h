// The process-wide values of one run, each with its owner: the entry takes
// the input and the CRC-32 engine and gives them back, the report numbers
// the rows. Everything else lives in one call of the pass or in its room.
#ifndef SLICESUM_DRIVER_RUN_H
#define SLICESUM_DRIVER_RUN_H

#include <cstdint>

#include "crc/crcutil_interface.h"

extern const char* input_path;              // the FILENAME argument, as given (main)
extern int input_fd;                        // the open input (main)
extern crcutil_interface::CRC* crc_engine;  // one engine for every part (main)
extern int32_t row_number;                  // number of the next printed row (report)

#endif
