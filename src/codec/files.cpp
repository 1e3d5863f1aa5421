#include "codec/files.hpp"
