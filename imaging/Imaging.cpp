// Placeholder until the layer holds code of its own.
