#include "codec/digest.hpp"
