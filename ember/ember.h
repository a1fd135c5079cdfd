#pragma once
// The engine's whole public API.

// core
