// The paired t engine without smoothing: relabellings in register blocks.
