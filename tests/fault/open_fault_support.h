#pragma once
// Fault injection for opens: while an OpenFault lives, every openat() in this process of
// an entry with a chosen final name fails with a chosen errno, as a full descriptor
// table or a failing disk would make it fail. The test program's own openat() stands in
// for the C library's (see open_fault_support.cpp); every other open goes through.

#include <string>

namespace ostrivan::testing {

class OpenFault {
  public:
    OpenFault(const std::string& name, int error);
    ~OpenFault();
    OpenFault(const OpenFault&) = delete;
    OpenFault& operator=(const OpenFault&) = delete;
};

}  // namespace ostrivan::testing
