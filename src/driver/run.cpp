// The process-wide values of one run; run.h says who owns each.
#include "driver/run.h"

const char* input_path = nullptr;
int input_fd = -1;
crcutil_interface::CRC* crc_engine = nullptr;
int32_t row_number = 1;
