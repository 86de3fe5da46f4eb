// Temporary bodies until the file layer is filled in.
#include "platform/file.h"
namespace vesk2 {
File::~File() {}
}
