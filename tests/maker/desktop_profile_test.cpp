// Placeholder until the sample profile exists.
