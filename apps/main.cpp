#include <cstdio>
int main() {
  std::fputs("tolvane: commands are not implemented yet\n", stderr);
  return 2;
}
