#include "engine/BiquadCoefficients.h"
