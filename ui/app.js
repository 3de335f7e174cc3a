'use strict';

// ===== adapter =====

// ===== constants and state =====

// ===== helpers =====

// ===== notices and busy =====

// ===== navigation and frame =====

// ===== open files =====

// ===== join plan =====

// ===== join run and analysis =====

// ===== diagnosis =====

// ===== preview =====

// ===== export =====

// ===== compare =====

// ===== mask =====

// ===== settings =====

// ===== updates =====

// ===== support =====

// ===== start-up =====
