/*
 * Checks freshly built objects: they carry one reference, which the Ref takes over, only the list
 * counts as a list, and its store location starts as kLocationHome.
 */
#include <gtest/gtest.h>

#include "sexp/byte_string.h"
#include "sexp/kv_buffer.h"
#include "sexp/readers.h"
#include "sexp/ref.h"
#include "sexp/s_expression.h"
#include "sexp/time_stamp.h"

namespace KvVesk2 {
namespace {

TEST(ExpressionShape, NewObjectsHoldOneReference) {
    Ref<SExpression> list(new SExpression(nullptr));
    Ref<TimeStamp> stamp(new TimeStamp(nullptr));
    EXPECT_EQ(list->RefCount(), 1);
    EXPECT_TRUE(list->IsList());
    EXPECT_FALSE(stamp->IsList());
    EXPECT_EQ(list->StoreLocation(), kLocationHome);
}

}  // namespace
}  // namespace KvVesk2
