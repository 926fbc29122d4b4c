#pragma once

// The foundation library: strings, text files, vectors, noise.
