/*
 * Entry point; all work happens in velmarox::run.
 */
#include "run.hpp"

int main() {
    velmarox::run();
}
