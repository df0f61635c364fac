WHERE = 'inside pkgshadow'
