// The loopback addresses of the tests' machines and servers, all taken from one table.
// ctest runs the tests in parallel in one network namespace: two tests serving one address
// and port at once would get each other's servers. The table is checked when it is compiled:
// no two names alike, and no two rows sharing an address.
#pragma once

#include <string>
#include <string_view>

namespace rs::test {

// 127.0.<net>.<host>
struct TestAddress {
  int net = 0;
  int host = 0;
  std::string text() const;
};

// 127.0.<net>.<first host> and the count - 1 addresses after it.
struct TestAddressBlock {
  int net = 0;
  int first_host = 0;
  int count = 0;
  TestAddress at(int index) const { return {net, first_host + index}; }
};

// The address of a row of the table; throws std::invalid_argument for a name it lacks.
TestAddress test_address(std::string_view name);
// The addresses of a row that names a block of them; throws as test_address does.
TestAddressBlock test_address_block(std::string_view name);

}  // namespace rs::test
