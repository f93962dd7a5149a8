// A stage's header that includes a later stage: the include check refuses
// it when rewrite is named as later, and lets it be when it is not.
#pragma once

#include "atomfix/rewrite/RewritePlan.h"
#include "common/ByteReader.h"
