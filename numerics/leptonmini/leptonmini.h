#pragma once

// The expression library: parse a formula, simplify, differentiate, compile, evaluate.
#include "numerics/leptonmini/blockprogram.h"
#include "numerics/leptonmini/customfunction.h"
#include "numerics/leptonmini/exception.h"
#include "numerics/leptonmini/expressionprogram.h"
#include "numerics/leptonmini/expressiontreenode.h"
#include "numerics/leptonmini/operation.h"
#include "numerics/leptonmini/parsedexpression.h"
#include "numerics/leptonmini/parser.h"
