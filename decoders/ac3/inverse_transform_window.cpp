// Window and overlap-add of one output signal (A/52 7.9.4.1 steps 5 and 6:
// the window factors that Transform leaves out, and the overlap with the
// previous block's second half; the factor 2 is part of the stored window).

#include "decoders/ac3/inverse_transform.h"
#include "decoders/ac3/inverse_transform_tables.h"

void WindowOverlapScalar(const float* s, float* delay, float* y) {
  const float* window = GetInverseTransformTables().window;
  for (int n = 0; n < 256; ++n) {
    const float tail = s[256 + n] * window[255 - n];
    y[n] = s[n] * window[n] + delay[n];
    delay[n] = tail;
  }
}

