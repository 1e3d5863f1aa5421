#include "codec/tlv.hpp"
