#pragma once

// The slideshow application and its presentation.
