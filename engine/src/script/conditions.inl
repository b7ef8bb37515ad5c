// The condition catalogue, as actions.inl: ZTR_CONDITION(family, member, Name, file).
