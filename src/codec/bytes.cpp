#include "codec/bytes.hpp"
