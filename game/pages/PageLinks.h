#pragma once

// Fills the shell's links that the pages answer: the title page and the raid search
// that a battle leaves to.
void installPageLinks();
