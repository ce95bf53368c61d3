// Release and reset of the machine configuration record's per-channel arrays.
#include "common/poc_print_param.h"

void PocNullChannelArrays(__POC_PRINT_PARAM& p) {
#define PC_NULL(field) p.field = nullptr;
  POC_PER_CHANNEL_ARRAYS(PC_NULL)
#undef PC_NULL
}

void PocFreeChannelArrays(__POC_PRINT_PARAM& p) {
#define PC_FREE(field) \
  delete[] p.field;    \
  p.field = nullptr;
  POC_PER_CHANNEL_ARRAYS(PC_FREE)
#undef PC_FREE
}
