#pragma once

// Fills the shell's links that the pages answer: the title page and the raid search
// that a battle leaves to.
void installPageLinks();
// The shop's links: its creation and its sections, for the resource bar.
void installShopLinks();
