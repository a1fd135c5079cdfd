#include <cstdio>

int main(int argc, char** argv)
{
    std::puts("skirmora");
    return 0;
}
