#pragma once

#include <gtest/gtest.h>

#include <string>

// Names a parameterised test case by its `name` field.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& testCase) {
  return testCase.param.name;
}
