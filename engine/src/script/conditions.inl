// The condition catalogue, as actions.inl: ZTR_CONDITION(family, member, Name, file).
ZTR_CONDITION(7, 10, InstanceVariableIs, family7)
ZTR_CONDITION(7, 14, CounterIs, family7)
ZTR_CONDITION(7, 37, ValuesCompare, family7)
